#include "platform/File.h"

#include "TextsAndLimits.h"
#include "platform/PathRules.h"
#include "platform/TemporaryName.h"
#include "platform/win32/WideText.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace mivo::platform {

namespace {

HANDLE HandleOf(const SystemFile& file)
{
    return static_cast<HANDLE>(file.handle);
}

// Only disk files are files: a console, a pipe or a device is not. An
// input's length is measured here, before anything is read.
FileErrorCause PrepareInput(HANDLE handle, std::uint64_t& length)
{
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return FileErrorCause::AccessDenied;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
        return CauseFromWin32Error(::GetLastError());
    }
    length = static_cast<std::uint64_t>(size.QuadPart);
    return FileErrorCause::None;
}

// Attributes that keep a file from being replaced, as creating over it always
// refused them: a read-only, hidden or system file stays as it is.
constexpr DWORD kUnreplaceableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Attributes of an old output that its replacement keeps.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether the old file at full may be replaced: not a folder, nor read-only,
// hidden or system, and openable for writing without sharing (no other
// program has it open). carried receives the attributes the new file keeps.
FileErrorCause MayReplace(const std::string& full, DWORD& carried)
{
    carried = FILE_ATTRIBUTE_NORMAL;
    const DWORD attributes = ::GetFileAttributesA(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? FileErrorCause::None : CauseFromWin32Error(error);
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | kUnreplaceableAttributes)) != 0) {
        return FileErrorCause::AccessDenied;
    }
    const HANDLE old = ::CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
        return CauseFromWin32Error(::GetLastError());
    }
    const bool disk = ::GetFileType(old) == FILE_TYPE_DISK;
    ::CloseHandle(old);
    if (!disk) {
        return FileErrorCause::AccessDenied;
    }
    if ((attributes & kCarriedAttributes) != 0) {
        carried = attributes & kCarriedAttributes;
    }
    return FileErrorCause::None;
}

// A path the wide functions take whatever its length: the temporary's name
// may carry a path that fits the limit past it.
std::wstring LongPathForm(const std::wstring& full)
{
    if (full.size() < MAX_PATH || full.starts_with(L"\\\\?\\")) {
        return full;
    }
    // A device path is already absolute: the long form only changes its
    // prefix (it is no share of a server named ".").
    if (full.starts_with(L"\\\\.\\")) {
        return L"\\\\?\\" + full.substr(4);
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

// Names the count of temporaries of this process, so that two outputs
// written at once into one folder never pick the same name.
std::atomic<std::uint64_t> temporaryCount{0};

// Creates the temporary beside full, without sharing; returns its handle, or
// INVALID_HANDLE_VALUE with the error left for GetLastError.
HANDLE CreateTemporaryBeside(const std::string& full, DWORD attributes, std::wstring& temporary)
{
    const std::wstring folder = Widened(CP_ACP, std::string_view(full).substr(0, NameStartOf(full)));
    for (;;) {
        const std::string name = TemporaryName(::GetCurrentProcessId(), temporaryCount.fetch_add(1));
        temporary = LongPathForm(folder + Widened(CP_ACP, name));
        const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            if (handle == INVALID_HANDLE_VALUE) {
                temporary.clear();
            }
            return handle;
        }
    }
}

// Opens the temporary that is to take full's name, with attributes, into
// system; oldFileChecked says whether the old file at full was looked at.
FileErrorCause OpenTemporaryFor(const std::string& full, DWORD attributes, bool oldFileChecked, SystemFile& system)
{
    std::wstring temporary;
    const HANDLE handle = CreateTemporaryBeside(full, attributes, temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        return CauseFromWin32Error(::GetLastError());
    }
    system.handle = handle;
    system.replacing = true;
    system.temporary = std::move(temporary);
    system.target = Widened(CP_ACP, full);
    system.oldFileChecked = oldFileChecked;
    return FileErrorCause::None;
}

// An old output in a folder that refuses new files (its access list lets
// the user write files but not add them): there is no room beside it for a
// temporary, so it is emptied and written through a handle of its own, as a
// program that writes in place would. This is the one output a kill can leave
// cut. With no old file at the name the folder's refusal stands.
FileErrorCause RewriteInPlace(const std::string& full, SystemFile& system)
{
    const HANDLE handle =
        ::CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? FileErrorCause::AccessDenied : CauseFromWin32Error(error);
    }
    system.handle = handle;
    system.inPlace = true;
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

// An output still open here was never committed: its temporary goes.
File::~File()
{
    Discard();
}

bool File::Open(const std::string& path, Mode mode, FileErrorCause& cause)
{
    auto full = AdmitPath(path);
    if (!full) {
        cause = FileErrorCause::None;
        return false;
    }
    system_ = SystemFile{};
    length_ = 0;
    switch (mode) {
    case Mode::ReadExisting:
        cause = OpenInput(*full);
        break;
    case Mode::ReplaceWhole:
        cause = OpenOutput(*full);
        break;
    case Mode::ReplaceWholeLater:
        cause = OpenOutputAhead(*full);
        break;
    }
    if (cause != FileErrorCause::None) {
        return false;
    }
    fullPath_ = std::move(*full);
    return true;
}

// Share mode 0: no other program may have the file open meanwhile, and none
// can open it while the program holds it.
FileErrorCause File::OpenInput(const std::string& full)
{
    const HANDLE handle = ::CreateFileA(full.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                        nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return CauseFromWin32Error(::GetLastError());
    }
    std::uint64_t length = 0;
    if (const FileErrorCause cause = PrepareInput(handle, length); cause != FileErrorCause::None) {
        ::CloseHandle(handle);
        return cause;
    }
    system_.handle = handle;
    length_ = length;
    return FileErrorCause::None;
}

// The old file is looked at first, so that one that may not be replaced is
// refused before anything is written; the new bytes go to a temporary beside
// it, created without sharing.
FileErrorCause File::OpenOutput(const std::string& full)
{
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (const FileErrorCause cause = MayReplace(full, attributes); cause != FileErrorCause::None) {
        return cause;
    }
    const FileErrorCause cause = OpenTemporaryFor(full, attributes, true, system_);
    if (cause == FileErrorCause::AccessDenied) {
        return RewriteInPlace(full, system_);
    }
    return cause;
}

// Only the temporary; the old file is looked at by Commit, in its turn.
FileErrorCause File::OpenOutputAhead(const std::string& full)
{
    return OpenTemporaryFor(full, FILE_ATTRIBUTE_NORMAL, false, system_);
}

// What OpenOutput asks of the old file, now that it is the output's turn; the
// attributes it keeps go to the temporary.
FileErrorCause File::CheckOldFile()
{
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (const FileErrorCause cause = MayReplace(fullPath_, attributes); cause != FileErrorCause::None) {
        return cause;
    }
    if (attributes != FILE_ATTRIBUTE_NORMAL) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes;
        ::SetFileInformationByHandle(HandleOf(system_), FileBasicInfo, &basic, sizeof basic);
    }
    return FileErrorCause::None;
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

void File::WriteAt(const void* from, std::size_t bytes, std::uint64_t offset) const
{
    const auto* next = static_cast<const char*>(from);
    while (bytes > 0) {
        const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes, std::numeric_limits<DWORD>::max()));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        if (!::WriteFile(HandleOf(system_), next, asked, &put, &at)) {
            ThrowLastError();
        }
        if (put == 0) {
            throw FileException(FileErrorCause::DiskFull, fullPath_);
        }
        next += put;
        offset += put;
        bytes -= put;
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

void File::FlushOrDiscard()
{
    if (!::FlushFileBuffers(HandleOf(system_))) {
        const DWORD error = ::GetLastError();
        Discard();
        ::SetLastError(error);
        ThrowLastError();
    }
}

// The temporary is complete and closed before it replaces the old file, in
// one move; a move that fails leaves the old file as it was. The move writes
// through when the output was flushed, so that the name is on the disk too.
FileErrorCause File::PutWrittenInPlace(bool flushed)
{
    const HANDLE handle = HandleOf(system_);
    system_.handle = nullptr;
    if (!::CloseHandle(handle)) {
        const DWORD error = ::GetLastError();
        Discard();
        ::SetLastError(error);
        ThrowLastError();
    }
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (flushed ? MOVEFILE_WRITE_THROUGH : 0);
    if (!::MoveFileExW(system_.temporary.c_str(), system_.target.c_str(), moveFlags)) {
        const DWORD error = ::GetLastError();
        Discard();
        // A handle open on the old file (another program's, or one that
        // looks at its identity) keeps it from being replaced: refused as
        // creating over it was, not a failure of the file written.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            return FileErrorCause::SharingViolation;
        }
        ::SetLastError(error);
        ThrowLastError();
    }
    system_.replacing = false;
    system_.temporary.clear();
    return FileErrorCause::None;
}

// Every temporary has its name from the start.
// Closing a file says nothing more here than the writes did.
void File::EndWriting()
{
}

// The run asks the name after the commit instead.
std::optional<FileId> File::TemporaryId() const
{
    return std::nullopt;
}

bool File::HasNamedTemporary() const
{
    return system_.replacing;
}

void File::Discard() noexcept
{
    if (IsOpen()) {
        ::CloseHandle(HandleOf(system_));
        system_.handle = nullptr;
    }
    if (system_.replacing) {
        system_.replacing = false;
        ::DeleteFileW(system_.temporary.c_str());
        system_.temporary.clear();
    }
}

void File::ThrowLastError() const
{
    throw FileException(CauseFromWin32Error(::GetLastError()), fullPath_);
}

}  // namespace mivo::platform
