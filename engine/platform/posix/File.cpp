#include "platform/File.h"

#include "TextsAndLimits.h"
#include "platform/PathRules.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace mivo::platform {

namespace {

// Open flags for each mode. O_NONBLOCK keeps a FIFO from stalling the open;
// on a regular file it changes nothing, so only other files have it cleared.
int OpenFlags(File::Mode mode)
{
    switch (mode) {
    case File::Mode::ReadExisting:
        return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    case File::Mode::CreateOrTruncate:
        // No O_TRUNC: an old output is written over in place, once it is
        // locked, and cut to length when it is closed.
        return O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    }
    return O_RDONLY;
}

// The lock stands in for opening without sharing: a file that another
// process holds locked cannot be opened, and others cannot lock it now.
FileErrorCause Lock(int descriptor)
{
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? FileErrorCause::SharingViolation : CauseFromErrno(errno);
    }
    return FileErrorCause::None;
}

FileErrorCause ClearNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return CauseFromErrno(errno);
    }
    return FileErrorCause::None;
}

// An input must be a regular file (a directory or a device is not a file
// here); its one status query also gives its length.
FileErrorCause PrepareInput(int descriptor, std::uint64_t& length)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return CauseFromErrno(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return FileErrorCause::AccessDenied;
    }
    length = static_cast<std::uint64_t>(status.st_size);
    return Lock(descriptor);
}

// An output is locked, and a regular file is then rewritten where it lies:
// the write goes over its old bytes from the start, and Close cuts it to what
// was written. The same bytes end up in it as when it is emptied first, but
// pages and blocks the old output holds are reused instead of freed and
// allocated again, which for a large output is most of the write's cost.
// Anything else, such as a device the output name links to, is written as it
// is, in blocking mode.
FileErrorCause PrepareOutput(int descriptor, bool& regular, std::uint64_t& oldLength)
{
    if (const FileErrorCause locked = Lock(descriptor); locked != FileErrorCause::None) {
        return locked;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return CauseFromErrno(errno);
    }
    regular = S_ISREG(status.st_mode);
    oldLength = static_cast<std::uint64_t>(status.st_size);
    return regular ? FileErrorCause::None : ClearNonBlocking(descriptor);
}

// Repeats a transfer that a signal interrupted before it moved any byte.
template <typename Transfer>
ssize_t Uninterrupted(Transfer transfer)
{
    ssize_t moved = 0;
    do {
        moved = transfer();
    } while (moved < 0 && errno == EINTR);
    return moved;
}

}  // namespace

// The cause for each system error the file class can meet; any other is
// an unknown error.
constexpr SystemErrorCause kErrnoCauses[] = {
    {0, FileErrorCause::None},
    {ENOENT, FileErrorCause::FileNotFound},
    {ENOTDIR, FileErrorCause::BadPath},
    {ENAMETOOLONG, FileErrorCause::BadPath},
    {ELOOP, FileErrorCause::BadPath},
    {EMFILE, FileErrorCause::TooManyOpenFiles},
    {ENFILE, FileErrorCause::TooManyOpenFiles},
    {EACCES, FileErrorCause::AccessDenied},
    {EPERM, FileErrorCause::AccessDenied},
    {EROFS, FileErrorCause::AccessDenied},
    {EISDIR, FileErrorCause::AccessDenied},
    {ETXTBSY, FileErrorCause::AccessDenied},
    {EBADF, FileErrorCause::InvalidFile},
    {EBUSY, FileErrorCause::SharingViolation},
    {EWOULDBLOCK, FileErrorCause::SharingViolation},
    {ENOLCK, FileErrorCause::LockViolation},
    {ENOSPC, FileErrorCause::DiskFull},
    {EDQUOT, FileErrorCause::DiskFull},
    {EFBIG, FileErrorCause::DiskFull},
    {ESPIPE, FileErrorCause::BadSeek},
    {EIO, FileErrorCause::HardIO},
    {ENXIO, FileErrorCause::HardIO},
    {ENODEV, FileErrorCause::HardIO},
};

FileErrorCause CauseFromErrno(int error)
{
    return CauseFromTable(kErrnoCauses, error);
}

File::~File()
{
    if (IsOpen()) {
        ::close(system_.descriptor);
    }
}

bool File::Open(const std::string& path, Mode mode, FileErrorCause& cause)
{
    auto full = AdmitPath(path);
    if (!full) {
        cause = FileErrorCause::None;
        return false;
    }
    // The path as given: the kernel resolves its links and "..", which the
    // full form resolves as text.
    const int descriptor = ::open(path.c_str(), OpenFlags(mode), 0666);
    if (descriptor < 0) {
        cause = CauseFromErrno(errno);
        return false;
    }
    std::uint64_t length = 0;
    bool rewritten = false;
    std::uint64_t oldLength = 0;
    cause = mode == Mode::ReadExisting ? PrepareInput(descriptor, length)
                                       : PrepareOutput(descriptor, rewritten, oldLength);
    if (cause != FileErrorCause::None) {
        ::close(descriptor);
        return false;
    }
    system_ = SystemFile{};
    system_.descriptor = descriptor;
    length_ = length;
    if (rewritten) {
        system_.rewrittenOutput = true;
        system_.outputPath = path;
        system_.oldLength = oldLength;
    }
    fullPath_ = std::move(*full);
    return true;
}

std::size_t File::Read(void* into, std::size_t bytes)
{
    const ssize_t got = Uninterrupted([&] { return ::read(system_.descriptor, into, bytes); });
    if (got < 0) {
        ThrowLastError();
    }
    return static_cast<std::size_t>(got);
}

std::size_t File::ReadAt(void* into, std::size_t bytes, std::uint64_t offset) const
{
    const ssize_t got = Uninterrupted(
        [&] { return ::pread(system_.descriptor, into, bytes, static_cast<off_t>(offset)); });
    if (got < 0) {
        ThrowLastError();
    }
    return static_cast<std::size_t>(got);
}

// One request, continued where a signal cut it short: the rest then either
// goes out or fails with the reason (a full disk, the file-size limit).
void File::Write(const void* from, std::size_t bytes)
{
    const auto* next = static_cast<const char*>(from);
    while (bytes > 0) {
        const ssize_t put = Uninterrupted([&] { return ::write(system_.descriptor, next, bytes); });
        if (put < 0) {
            ThrowLastError();
        }
        if (put == 0) {
            throw FileException(FileErrorCause::DiskFull, fullPath_);
        }
        next += put;
        bytes -= static_cast<std::size_t>(put);
        system_.written += static_cast<std::uint64_t>(put);
    }
}

void File::Close()
{
    // A rewritten output loses whatever of its old bytes lies past the new
    // ones (a new file, or an old one no longer than the new, has none); a
    // failure here leaves it open, for Discard to remove.
    if (system_.rewrittenOutput && system_.oldLength > system_.written &&
        ::ftruncate(system_.descriptor, static_cast<off_t>(system_.written)) != 0) {
        ThrowLastError();
    }
    const int descriptor = system_.descriptor;
    system_.descriptor = -1;
    // The descriptor is released even when close reports an error, so it is
    // never closed twice.
    if (::close(descriptor) != 0 && errno != EINTR) {
        ThrowLastError();
    }
}

void File::Discard() noexcept
{
    if (!system_.rewrittenOutput) {
        if (IsOpen()) {
            ::close(system_.descriptor);
            system_.descriptor = -1;
        }
        return;
    }
    system_.rewrittenOutput = false;
    struct stat opened {};
    const bool known = IsOpen() && ::fstat(system_.descriptor, &opened) == 0;
    if (IsOpen()) {
        ::close(system_.descriptor);
        system_.descriptor = -1;
    }
    // The output's name may be a link: what was rewritten is the file at its
    // end, and that is what goes, if it is still the file that was written.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(system_.outputPath.c_str(), nullptr),
                                                                &std::free);
    struct stat found {};
    if (!resolved || ::lstat(resolved.get(), &found) != 0 || !S_ISREG(found.st_mode)) {
        return;
    }
    if (known && (found.st_dev != opened.st_dev || found.st_ino != opened.st_ino)) {
        return;
    }
    ::unlink(resolved.get());
}

void File::ThrowLastError() const
{
    throw FileException(CauseFromErrno(errno), fullPath_);
}

}  // namespace mivo::platform
