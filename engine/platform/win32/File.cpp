#include "platform/File.h"

#include "TextsAndLimits.h"
#include "platform/PathRules.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace mivo::platform {

namespace {

struct OpenRequest {
    DWORD access;
    DWORD disposition;
};

OpenRequest RequestFor(File::Mode mode)
{
    switch (mode) {
    case File::Mode::ReadExisting:
        return {GENERIC_READ, OPEN_EXISTING};
    case File::Mode::CreateOrTruncate:
        // Replaces and empties a file of that name; refused for a read-only,
        // hidden or system file, which keeps its attributes otherwise.
        return {GENERIC_WRITE, CREATE_ALWAYS};
    }
    return {GENERIC_READ, OPEN_EXISTING};
}

HANDLE HandleOf(const SystemFile& file)
{
    return static_cast<HANDLE>(file.handle);
}

// Only disk files are files: a console, a pipe or a device is not. An
// input's length is measured here, before anything is read.
FileErrorCause Prepare(HANDLE handle, File::Mode mode, std::uint64_t& length)
{
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return FileErrorCause::AccessDenied;
    }
    length = 0;
    if (mode == File::Mode::ReadExisting) {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle, &size)) {
            return CauseFromWin32Error(::GetLastError());
        }
        length = static_cast<std::uint64_t>(size.QuadPart);
    }
    return FileErrorCause::None;
}

}  // namespace

// The cause for each system error the file class can meet; any other is
// an unknown error.
constexpr SystemErrorCause kWin32ErrorCauses[] = {
    {NO_ERROR, FileErrorCause::None},
    // What the file class has always called "not found": besides a missing
    // file, an invalid handle, no more files and a changed disk.
    {ERROR_FILE_NOT_FOUND, FileErrorCause::FileNotFound},
    {ERROR_INVALID_HANDLE, FileErrorCause::FileNotFound},
    {ERROR_NO_MORE_FILES, FileErrorCause::FileNotFound},
    {ERROR_DISK_CHANGE, FileErrorCause::FileNotFound},
    {ERROR_PATH_NOT_FOUND, FileErrorCause::BadPath},
    {ERROR_TOO_MANY_OPEN_FILES, FileErrorCause::TooManyOpenFiles},
    {ERROR_ACCESS_DENIED, FileErrorCause::AccessDenied},
    {ERROR_CURRENT_DIRECTORY, FileErrorCause::RemoveCurrentDir},
    {ERROR_SEEK, FileErrorCause::BadSeek},
    {ERROR_NEGATIVE_SEEK, FileErrorCause::BadSeek},
    {ERROR_READ_FAULT, FileErrorCause::HardIO},
    {ERROR_WRITE_FAULT, FileErrorCause::HardIO},
    {ERROR_CRC, FileErrorCause::HardIO},
    {ERROR_SHARING_VIOLATION, FileErrorCause::SharingViolation},
    {ERROR_LOCK_VIOLATION, FileErrorCause::LockViolation},
    {ERROR_DISK_FULL, FileErrorCause::DiskFull},
    {ERROR_HANDLE_DISK_FULL, FileErrorCause::DiskFull},
    {ERROR_HANDLE_EOF, FileErrorCause::EndOfFile},
};

FileErrorCause CauseFromWin32Error(unsigned long error)
{
    return CauseFromTable(kWin32ErrorCauses, static_cast<long>(error));
}

File::~File()
{
    if (IsOpen()) {
        ::CloseHandle(HandleOf(system_));
    }
}

bool File::Open(const std::string& path, Mode mode, FileErrorCause& cause)
{
    auto full = AdmitPath(path);
    if (!full) {
        cause = FileErrorCause::None;
        return false;
    }
    const OpenRequest request = RequestFor(mode);
    // Share mode 0: no other program may have the file open meanwhile, and
    // none can open it while the program holds it.
    const HANDLE handle = ::CreateFileA(full->c_str(), request.access, 0, nullptr, request.disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        cause = CauseFromWin32Error(::GetLastError());
        return false;
    }
    std::uint64_t length = 0;
    cause = Prepare(handle, mode, length);
    if (cause != FileErrorCause::None) {
        ::CloseHandle(handle);
        return false;
    }
    system_.handle = handle;
    system_.emptiedOutput = mode == Mode::CreateOrTruncate;
    fullPath_ = std::move(*full);
    length_ = length;
    return true;
}

std::size_t File::Read(void* into, std::size_t bytes)
{
    // The run's sizes are signed 32-bit, so one request always covers them.
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes, std::numeric_limits<DWORD>::max()));
    DWORD got = 0;
    if (!::ReadFile(HandleOf(system_), into, asked, &got, nullptr)) {
        ThrowLastError();
    }
    return got;
}

std::size_t File::ReadAt(void* into, std::size_t bytes, std::uint64_t offset) const
{
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes, std::numeric_limits<DWORD>::max()));
    // On a handle opened for synchronous use the offset still applies; reads
    // from several threads are then served one after another.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(HandleOf(system_), into, asked, &got, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        ThrowLastError();
    }
    return got;
}

void File::Write(const void* from, std::size_t bytes)
{
    if (bytes == 0) {
        return;
    }
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes, std::numeric_limits<DWORD>::max()));
    DWORD put = 0;
    if (!::WriteFile(HandleOf(system_), from, asked, &put, nullptr)) {
        ThrowLastError();
    }
    if (put < bytes) {
        throw FileException(FileErrorCause::DiskFull, fullPath_);
    }
}

void File::Close()
{
    const HANDLE handle = HandleOf(system_);
    // Released even when closing reports an error, so it is never closed twice.
    system_.handle = nullptr;
    if (!::CloseHandle(handle)) {
        ThrowLastError();
    }
}

// Share mode 0 keeps every other open out until the handle is closed; the
// file is then deleted by the full path it was opened by.
void File::Discard() noexcept
{
    if (IsOpen()) {
        ::CloseHandle(HandleOf(system_));
        system_.handle = nullptr;
    }
    if (system_.emptiedOutput) {
        system_.emptiedOutput = false;
        ::DeleteFileA(fullPath_.c_str());
    }
}

void File::ThrowLastError() const
{
    throw FileException(CauseFromWin32Error(::GetLastError()), fullPath_);
}

}  // namespace mivo::platform
