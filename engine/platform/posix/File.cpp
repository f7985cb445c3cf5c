#include "../File.h"

#include "../../TextsAndLimits.h"
#include "../PathRules.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mivo::platform {

namespace {

// Open flags for each mode. O_NONBLOCK keeps a FIFO from stalling the open;
// it is cleared again before any transfer.
int OpenFlags(File::Mode mode)
{
    switch (mode) {
    case File::Mode::ReadExisting:
        return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    case File::Mode::CreateOrTruncate:
        // No O_TRUNC: the file is truncated only once it is locked.
        return O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    }
    return O_RDONLY;
}

// Makes an open descriptor usable the way the mode requires, or returns the
// cause why it is not.
FileErrorCause PrepareOpened(int descriptor, File::Mode mode)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return CauseFromErrno(errno);
    }
    // Only regular files are read: a directory or a device is not a file here.
    if (mode == File::Mode::ReadExisting && !S_ISREG(status.st_mode)) {
        return FileErrorCause::AccessDenied;
    }
    // The lock stands in for opening without sharing: a file that another
    // process holds locked cannot be opened, and others cannot lock it now.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? FileErrorCause::SharingViolation : CauseFromErrno(errno);
    }
    if (mode == File::Mode::CreateOrTruncate && S_ISREG(status.st_mode) && ::ftruncate(descriptor, 0) != 0) {
        return CauseFromErrno(errno);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return CauseFromErrno(errno);
    }
    return FileErrorCause::None;
}

}  // namespace

FileErrorCause CauseFromErrno(int error)
{
    switch (error) {
    case 0:
        return FileErrorCause::None;
    case ENOENT:
        return FileErrorCause::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return FileErrorCause::BadPath;
    case EMFILE:
    case ENFILE:
        return FileErrorCause::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return FileErrorCause::AccessDenied;
    case EBADF:
        return FileErrorCause::InvalidFile;
    case EBUSY:
    case EWOULDBLOCK:
        return FileErrorCause::SharingViolation;
    case ENOLCK:
        return FileErrorCause::LockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileErrorCause::DiskFull;
    case ESPIPE:
        return FileErrorCause::BadSeek;
    case EIO:
    case ENXIO:
    case ENODEV:
        return FileErrorCause::HardIO;
    default:
        return FileErrorCause::Generic;
    }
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
    const int descriptor = ::open(full->c_str(), OpenFlags(mode), 0666);
    if (descriptor < 0) {
        cause = CauseFromErrno(errno);
        return false;
    }
    cause = PrepareOpened(descriptor, mode);
    if (cause != FileErrorCause::None) {
        ::close(descriptor);
        return false;
    }
    system_.descriptor = descriptor;
    fullPath_ = std::move(*full);
    return true;
}

std::uint64_t File::Length() const
{
    struct stat status {};
    if (::fstat(system_.descriptor, &status) != 0) {
        ThrowLastError();
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t File::Read(void* into, std::size_t bytes)
{
    ssize_t got = 0;
    do {
        got = ::read(system_.descriptor, into, bytes);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        ThrowLastError();
    }
    return static_cast<std::size_t>(got);
}

void File::Write(const void* from, std::size_t bytes)
{
    if (bytes == 0) {
        return;
    }
    ssize_t put = 0;
    do {
        put = ::write(system_.descriptor, from, bytes);
    } while (put < 0 && errno == EINTR);
    if (put < 0) {
        ThrowLastError();
    }
    if (static_cast<std::size_t>(put) < bytes) {
        throw FileException(FileErrorCause::DiskFull, fullPath_);
    }
}

void File::Close()
{
    const int descriptor = system_.descriptor;
    system_.descriptor = -1;
    // The descriptor is released even when close reports an error, so it is
    // never closed twice.
    if (::close(descriptor) != 0 && errno != EINTR) {
        ThrowLastError();
    }
}

void File::ThrowLastError() const
{
    throw FileException(CauseFromErrno(errno), fullPath_);
}

}  // namespace mivo::platform
