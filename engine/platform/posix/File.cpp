#include "platform/File.h"

#include "TextsAndLimits.h"
#include "platform/PathRules.h"
#include "platform/TemporaryName.h"
#include "platform/posix/Extensions.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

namespace mivo::platform {

namespace {

// Open flags for each mode. O_NONBLOCK keeps a FIFO from stalling the open;
// on a regular file it changes nothing, so only other files have it cleared.
// An output's name is opened without O_CREAT: only to lock the old file (or
// to reach a device); the new bytes go to a temporary.
int OpenFlags(File::Mode mode)
{
    switch (mode) {
    case File::Mode::ReadExisting:
        return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    case File::Mode::ReplaceWhole:
    case File::Mode::ReplaceWholeLater:
        return O_WRONLY | O_CLOEXEC | O_NONBLOCK;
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

// A device or FIFO at an output's name (or at the end of its link) is written
// as it is, in blocking mode, through the descriptor its name opened: there is
// no file to put in its place.
FileErrorCause PrepareDeviceOutput(int descriptor)
{
    return ClearNonBlocking(descriptor);
}

// The part of path up to and with its last separator, empty for a name alone.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Links the system follows for one name before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

// The entry an output name stands for: links at the name followed to their
// end as the system follows them, each relative one from the folder it lies
// in. The new file is put there, so a link stays a link to it.
FileErrorCause FollowLinksAtName(std::string& entry)
{
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (::lstat(entry.c_str(), &status) != 0) {
            return errno == ENOENT ? FileErrorCause::None : CauseFromErrno(errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            return FileErrorCause::None;
        }
        if (hops == kMaxLinkHops) {
            return CauseFromErrno(ELOOP);
        }
        std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX), '\0');
        const ssize_t length = ::readlink(entry.c_str(), link.data(), link.size());
        if (length < 0) {
            return CauseFromErrno(errno);
        }
        link.resize(static_cast<std::size_t>(length));
        entry = !link.empty() && link.front() == '/' ? link : FolderOf(entry) + link;
    }
}

// Descriptors gathered before the closing thread is woken, and the longest
// the last few wait when no more come. One: woken for a batch of eight, the
// thread sat idle while replaced files piled up, and on ext4, whose closes
// free the old blocks slowly, the batch of 1,000 replaced outputs took 1.5 x
// as long (bench/RESULTS.md); a wake-up where the thread is busy costs no
// system call.
constexpr std::size_t kOldFilesClosedTogether = 1;
constexpr std::chrono::milliseconds kOldFilesCloseAfter{20};

// The last descriptor of a replaced old file, closed on a thread of its own:
// the close frees the file's blocks (on ext4 a millisecond or more for a file
// of 100 KB), which would otherwise hold up the next output's turn. The file
// has no name any more, so when its blocks are freed changes nothing but the
// free space; descriptors still waiting at exit are closed then.
//
// At most kMostOldFilesClosing descriptors wait here: on a disk whose closes
// are slower than the run's writes an unbounded queue grew until the process
// ran out of descriptors. A replaced file that finds the queue full waits for
// room, and an open that finds no descriptor left waits for the queue to
// empty before it gives up (OpenedWhenDescriptorsAllow).
//
// The thread is woken once kOldFilesClosedTogether descriptors wait; fewer
// wait no longer than kOldFilesCloseAfter.
class OldFileCloser {
public:
    OldFileCloser() = default;
    OldFileCloser(const OldFileCloser&) = delete;
    OldFileCloser& operator=(const OldFileCloser&) = delete;
    ~OldFileCloser()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void Close(int descriptor) noexcept
    {
        bool wake = false;
        try {
            std::unique_lock lock(mutex_);
            if (!thread_.joinable()) {
                waiting_.reserve(kMostOldFilesClosing);
                thread_ = std::thread([this] { CloseAsTheyCome(); });
            }
            if (held_ == kMostOldFilesClosing) {
                AwaitClosing(lock, [this] { return held_ < kMostOldFilesClosing; });
            }
            waiting_.push_back(descriptor);
            ++held_;
            wake = waiting_.size() >= kOldFilesClosedTogether || awaitingClose_ > 0;
        } catch (...) {
            ::close(descriptor);  // no thread or no room: closed here
            return;
        }
        if (wake) {
            wake_.notify_one();
        }
    }

    // Waits until every descriptor handed over is closed. Returns whether
    // any was still held, that is whether an open refused for want of
    // descriptors may succeed now.
    bool AwaitAllClosed() noexcept
    {
        std::unique_lock lock(mutex_);
        if (held_ == 0) {
            return false;
        }
        AwaitClosing(lock, [this] { return held_ == 0; });
        return true;
    }

private:
    // Waits, the lock held, until `done` says so; the closing thread closes
    // what waits at once for as long as anyone waits so, and is woken each
    // time this thread goes back to sleep (a descriptor handed over since
    // may be what it waits for).
    template <typename Done>
    void AwaitClosing(std::unique_lock<std::mutex>& lock, Done done)
    {
        ++awaitingClose_;
        while (!done()) {
            wake_.notify_one();
            room_.wait(lock);
        }
        --awaitingClose_;
    }

    // Sleeps until a batch has gathered, someone waits for room or for
    // every descriptor, or a few held descriptors have waited
    // kOldFilesCloseAfter; then closes what is there.
    void CloseAsTheyCome()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto ready = [this] {
                return ending_ || awaitingClose_ > 0 || waiting_.size() >= kOldFilesClosedTogether;
            };
            wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (!ready()) {
                wake_.wait_for(lock, kOldFilesCloseAfter, ready);
            }
            while (!waiting_.empty()) {
                const int descriptor = waiting_.back();
                waiting_.pop_back();
                lock.unlock();
                ::close(descriptor);
                lock.lock();
                --held_;
            }
            room_.notify_all();
            if (ending_) {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // a descriptor to close, or the end
    std::condition_variable room_;  // a descriptor closed
    std::vector<int> waiting_;
    std::size_t held_ = 0;  // handed over and not yet closed: waiting or being closed
    std::size_t awaitingClose_ = 0;  // threads waiting for room or for every descriptor to be closed
    bool ending_ = false;
    std::thread thread_;
};

OldFileCloser& OldFiles()
{
    static OldFileCloser closer;
    return closer;
}

// Whether an open failed for want of a descriptor, the process's or the
// system's.
bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Runs open (a call returning a descriptor, or -1 with errno set) again for
// as long as it finds no descriptor left while replaced old files are still
// being closed: their descriptors are the run's own and soon free.
template <typename OpenCall>
int OpenedWhenDescriptorsAllow(OpenCall open)
{
    for (;;) {
        const int descriptor = open();
        if (descriptor >= 0 || !OutOfDescriptors(errno)) {
            return descriptor;
        }
        const int error = errno;
        if (!OldFiles().AwaitAllClosed()) {
            errno = error;
            return -1;
        }
    }
}

// Names the count of temporaries of this process, so that two outputs
// written at once into one folder never pick the same name.
std::atomic<std::uint64_t> temporaryCount{0};

// The process's id, asked once: it names every temporary of the process.
std::uint64_t ProcessId()
{
    static const auto id = static_cast<std::uint64_t>(::getpid());
    return id;
}

std::string NextTemporaryIn(const std::string& folder)
{
    return folder + TemporaryName(ProcessId(), temporaryCount.fetch_add(1));
}

// Whether the file system refuses unnamed files (or the kernel predates
// them), so that a named temporary is to be used instead.
bool UnnamedFilesRefused(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Takes an exclusive lock on a named temporary of this process's for as long
// as it is open: a later run removes a temporary of the program's name only
// when it can lock it (LeftoverTemporaries.h), so one that a running program
// is writing, or holds to be put in place in its turn, stays. A later run
// that looks at the file just now (between its creation and this lock) holds
// its own lock for a moment only, and leaves a file this new alone.
void HoldAsOwn(int descriptor)
{
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Opens the temporary that is to replace entry, in entry's folder: unnamed
// where the file system allows it, so that a killed run leaves nothing; named
// otherwise (temporary then holds its name). Returns the descriptor or -1
// with errno set.
int OpenTemporaryFor(const std::string& entry, std::string& temporary)
{
    const std::string folder = FolderOf(entry);
    const char* const where = folder.empty() ? "." : folder.c_str();
    const int unnamed =
        OpenedWhenDescriptorsAllow([where] { return OpenUnnamedFileIn(where); });
    if (unnamed >= 0 || !UnnamedFilesRefused(errno)) {
        return unnamed;
    }
    for (;;) {
        temporary = NextTemporaryIn(folder);
        const int named = OpenedWhenDescriptorsAllow(
            [&temporary] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (named >= 0 || errno != EEXIST) {
            if (named < 0) {
                temporary.clear();
            } else {
                HoldAsOwn(named);
            }
            return named;
        }
    }
}

// Gives an unnamed temporary a name in the folder of entry, just before it is
// renamed over it, locked first unless it is held already. Returns 0, or -1
// with errno set.
int NameTemporary(int descriptor, const std::string& entry, std::string& temporary, bool held)
{
    const std::string folder = FolderOf(entry);
    if (!held) {
        HoldAsOwn(descriptor);
    }
    for (;;) {
        std::string name = NextTemporaryIn(folder);
        if (LinkUnnamedAs(descriptor, name) == 0) {
            temporary = std::move(name);
            return 0;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
}

// Puts the complete, closed temporary in entry's place in one step. Returns
// 0, or -1 with errno set; temporary is emptied once it names nothing of the
// program's.
int PutInPlace(std::string& temporary, const std::string& entry)
{
    if (::rename(temporary.c_str(), entry.c_str()) != 0) {
        return -1;
    }
    temporary.clear();
    return 0;
}

// The old file's permission bits and its extended attributes go to the new
// one when the program owns it, so that replacing an output does not widen or
// narrow who may read it, nor drop what the user attached to it. A file of
// another owner gets what any new file gets. The old file's status is the one
// its check just took: over many tiny outputs each query asked twice is a
// share of the time.
void CarryPermissionsOver(const struct stat& old, int oldDescriptor, int newDescriptor)
{
    // The program never changes its user: asked once.
    static const uid_t user = ::geteuid();
    if (old.st_uid != user) {
        return;
    }
    ::fchmod(newDescriptor, old.st_mode & 07777);
    try {
        CarryExtendedAttributesOver(oldDescriptor, newDescriptor);
    } catch (const std::bad_alloc&) {
        // No room for the list: the output goes without them, as on a file
        // system that holds none.
    }
}

// Whether a temporary could not be created because the folder does not let
// this user add files to it (its permissions, or a policy), where the old
// output itself may still be written.
bool FolderRefusesNewFiles(int error)
{
    return error == EACCES || error == EPERM;
}

// An old output in a folder that refuses new files, open for writing and
// locked: there is no room beside it for a temporary, so it is emptied and
// written through the descriptor that locked it, as a program that writes in
// place would. This is the one output a kill can leave cut: the old bytes are
// gone before the new ones are all there.
FileErrorCause RewriteInPlace(int old, SystemFile& system)
{
    if (::ftruncate(old, 0) != 0) {
        const FileErrorCause cause = CauseFromErrno(errno);
        ::close(old);
        return cause;
    }
    system.descriptor = old;
    system.inPlace = true;
    return FileErrorCause::None;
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

// The old file at entry, opened for writing and locked as OpenOutput's old
// file is, with its status: old is left -1 when there is none.
FileErrorCause OpenOldFile(const std::string& entry, struct stat& status, int& old)
{
    old = OpenedWhenDescriptorsAllow([&entry] { return ::open(entry.c_str(), OpenFlags(File::Mode::ReplaceWhole)); });
    if (old < 0) {
        return errno == ENOENT ? FileErrorCause::None : CauseFromErrno(errno);
    }
    FileErrorCause cause = Lock(old);
    if (cause == FileErrorCause::None && ::fstat(old, &status) != 0) {
        cause = CauseFromErrno(errno);
    }
    if (cause == FileErrorCause::None && !S_ISREG(status.st_mode)) {
        cause = FileErrorCause::AccessDenied;
    }
    if (cause != FileErrorCause::None) {
        ::close(old);
        old = -1;
    }
    return cause;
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
    switch (mode) {
    case Mode::ReadExisting:
        cause = OpenInput(path);
        break;
    case Mode::ReplaceWhole:
        cause = OpenOutput(path);
        break;
    case Mode::ReplaceWholeLater:
        cause = OpenOutputAhead(path);
        break;
    }
    if (cause != FileErrorCause::None) {
        return false;
    }
    fullPath_ = std::move(*full);
    return true;
}

// The path as given: the kernel resolves its links and "..", which the
// full form resolves as text.
FileErrorCause File::OpenInput(const std::string& path)
{
    const int descriptor =
        OpenedWhenDescriptorsAllow([&path] { return ::open(path.c_str(), OpenFlags(Mode::ReadExisting)); });
    if (descriptor < 0) {
        return CauseFromErrno(errno);
    }
    std::uint64_t length = 0;
    if (const FileErrorCause cause = PrepareInput(descriptor, length); cause != FileErrorCause::None) {
        ::close(descriptor);
        return cause;
    }
    system_ = SystemFile{};
    system_.descriptor = descriptor;
    length_ = length;
    return FileErrorCause::None;
}

// An old file at the name is opened for writing and locked, as a file
// replaced in place would be, so that one the program may not write, or that
// another process holds, is refused before anything is written; it stays
// locked until the new file replaces it.
FileErrorCause File::OpenOutput(const std::string& path)
{
    system_ = SystemFile{};
    length_ = 0;
    const int old = OpenedWhenDescriptorsAllow([&path] { return ::open(path.c_str(), OpenFlags(Mode::ReplaceWhole)); });
    if (old < 0 && errno != ENOENT) {
        return CauseFromErrno(errno);
    }
    struct stat status {};
    if (old >= 0) {
        // A device is not locked: it holds no bytes of its own to protect,
        // and two runs writing to /dev/null at once must not refuse each other.
        FileErrorCause cause = ::fstat(old, &status) == 0 ? FileErrorCause::None : CauseFromErrno(errno);
        if (cause == FileErrorCause::None && S_ISREG(status.st_mode)) {
            cause = Lock(old);
        }
        if (cause == FileErrorCause::None && !S_ISREG(status.st_mode)) {
            cause = PrepareDeviceOutput(old);
            if (cause == FileErrorCause::None) {
                system_.descriptor = old;
                return cause;
            }
        }
        if (cause != FileErrorCause::None) {
            ::close(old);
            return cause;
        }
    }
    std::string entry = path;
    FileErrorCause cause = FollowLinksAtName(entry);
    const int temporary = cause == FileErrorCause::None ? OpenTemporaryFor(entry, system_.temporary) : -1;
    if (temporary < 0) {
        const int error = errno;
        if (cause == FileErrorCause::None && old >= 0 && FolderRefusesNewFiles(error)) {
            return RewriteInPlace(old, system_);
        }
        if (cause == FileErrorCause::None) {
            cause = CauseFromErrno(error);
        }
        if (old >= 0) {
            ::close(old);
        }
        return cause;
    }
    if (old >= 0) {
        CarryPermissionsOver(status, old, temporary);
    }
    // What the name will hold once committed, for the run's same-file rule:
    // asked here, by the preparer, rather than of the name after its turn.
    if (struct stat own {}; ::fstat(temporary, &own) == 0) {
        system_.temporaryId = FileId{static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
    }
    system_.descriptor = temporary;
    system_.replacing = true;
    system_.target = std::move(entry);
    system_.oldDescriptor = old;
    return FileErrorCause::None;
}

// Everything the output's turn would ask of its name, asked now by the one
// that prepares it, so that its turn only puts it in place: the name's links
// followed, the old file there (a regular file, or nothing) opened for
// writing and locked, and its permissions carried over to the temporary, as
// OpenOutput does. A run prepares a file only once every earlier entry that
// touches its output has been put in place, so this is the old file its turn
// would find. A device or FIFO is not opened ahead: it is written in its turn.
FileErrorCause File::OpenOutputAhead(const std::string& path)
{
    system_ = SystemFile{};
    length_ = 0;
    std::string entry = path;
    if (const FileErrorCause cause = FollowLinksAtName(entry); cause != FileErrorCause::None) {
        return cause;
    }
    struct stat status {};
    const bool oldFileThere = ::stat(entry.c_str(), &status) == 0;
    if (oldFileThere ? !S_ISREG(status.st_mode) : errno != ENOENT) {
        return FileErrorCause::AccessDenied;
    }
    int old = -1;
    if (oldFileThere) {
        if (const FileErrorCause cause = OpenOldFile(entry, status, old); cause != FileErrorCause::None) {
            return cause;
        }
    }
    const int temporary = OpenTemporaryFor(entry, system_.temporary);
    if (temporary < 0) {
        const int error = errno;
        if (old >= 0) {
            ::close(old);
        }
        return CauseFromErrno(error);
    }
    if (old >= 0) {
        CarryPermissionsOver(status, old, temporary);
    }
    // What the name will hold once committed, for the run's same-file rule:
    // asked here, by the preparer, rather than of the name after its turn.
    if (struct stat own {}; ::fstat(temporary, &own) == 0) {
        system_.temporaryId = FileId{static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
    }
    system_.descriptor = temporary;
    system_.replacing = true;
    system_.target = std::move(entry);
    system_.oldDescriptor = old;
    return FileErrorCause::None;
}

// For an output written ahead where the old file is left to its commit (no
// run of this system leaves it so: the old file is looked at by
// OpenOutputAhead), what OpenOutput asks of it. Keeps the old file locked
// until it is replaced.
FileErrorCause File::CheckOldFile()
{
    struct stat status {};
    int old = -1;
    const FileErrorCause cause = OpenOldFile(system_.target, status, old);
    if (cause != FileErrorCause::None || old < 0) {
        return cause;
    }
    CarryPermissionsOver(status, old, system_.descriptor);
    system_.oldDescriptor = old;
    return FileErrorCause::None;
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
    }
}

void File::WriteAt(const void* from, std::size_t bytes, std::uint64_t offset) const
{
    const auto* next = static_cast<const char*>(from);
    while (bytes > 0) {
        const ssize_t put = Uninterrupted(
            [&] { return ::pwrite(system_.descriptor, next, bytes, static_cast<off_t>(offset)); });
        if (put < 0) {
            ThrowLastError();
        }
        if (put == 0) {
            throw FileException(FileErrorCause::DiskFull, fullPath_);
        }
        next += put;
        offset += static_cast<std::uint64_t>(put);
        bytes -= static_cast<std::size_t>(put);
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

void File::FlushOrDiscard()
{
    if (::fdatasync(system_.descriptor) != 0) {
        const int error = errno;
        Discard();
        errno = error;
        ThrowLastError();
    }
}

// Every step that can fail comes before the rename: the old file is replaced
// by a temporary that is complete and closed, or not at all. A close that
// reports an error (a network file system's late write error) keeps the old
// file. A flushed output needs nothing more of the rename here.
FileErrorCause File::PutWrittenInPlace(bool)
{
    const auto fail = [this] {
        const int error = errno;
        Discard();
        errno = error;
        ThrowLastError();
    };
    const bool oldFileThere = system_.oldDescriptor >= 0;
    if (system_.temporary.empty() && !oldFileThere) {
        // Nothing at the name: the unnamed file takes it itself, in one step.
        if (LinkUnnamedAs(system_.descriptor, system_.target) == 0) {
            const int descriptor = std::exchange(system_.descriptor, -1);
            if (system_.writingEnded) {
                // Closed once already, with no error: this second descriptor
                // holds no lock and goes with the old files.
                system_.replacing = false;
                OldFiles().Close(descriptor);
                return FileErrorCause::None;
            }
            if (::close(descriptor) != 0 && errno != EINTR) {
                const int error = errno;
                ::unlink(system_.target.c_str());
                errno = error;
                fail();
            }
            system_.replacing = false;
            return FileErrorCause::None;
        }
        if (errno != EEXIST) {
            fail();
        }
    }
    if (system_.temporary.empty() &&
        NameTemporary(system_.descriptor, system_.target, system_.temporary, system_.held) != 0) {
        fail();
    }
    // The close reports what the file system could not write; a second
    // descriptor keeps the temporary locked until the rename has taken its
    // name away (without one, where none is left, the temporary is unlocked
    // for that moment only). An output whose writing ended was closed so by
    // its writer.
    const int descriptor = std::exchange(system_.descriptor, -1);
    const bool ended = system_.writingEnded;
    const int holder = ended ? descriptor : ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    const bool put =
        (ended || ::close(descriptor) == 0 || errno == EINTR) && PutInPlace(system_.temporary, system_.target) == 0;
    const int error = errno;
    if (holder >= 0) {
        ::close(holder);
    }
    if (!put) {
        errno = error;
        fail();
    }
    system_.temporary.clear();
    system_.replacing = false;
    if (system_.oldDescriptor >= 0) {
        OldFiles().Close(std::exchange(system_.oldDescriptor, -1));
    }
    return FileErrorCause::None;
}

std::optional<FileId> File::TemporaryId() const
{
    return system_.replacing ? system_.temporaryId : std::nullopt;
}

// The close's check, and the lock a temporary named beside an old file
// needs, taken by the writer: the commit is left only its link or rename. A
// named temporary is left as it is, its lock taken when it was made.
void File::EndWriting()
{
    if (!system_.replacing || system_.writingEnded || !system_.temporary.empty()) {
        return;
    }
    if (system_.oldDescriptor >= 0) {
        HoldAsOwn(system_.descriptor);
        system_.held = true;
    }
    const int holder = ::fcntl(system_.descriptor, F_DUPFD_CLOEXEC, 0);
    if (holder < 0) {
        return;  // no descriptor left: the commit closes it, as without this step
    }
    if (::close(std::exchange(system_.descriptor, holder)) != 0 && errno != EINTR) {
        const int error = errno;
        Discard();
        errno = error;
        ThrowLastError();
    }
    system_.writingEnded = true;
}

bool File::HasNamedTemporary() const
{
    return system_.replacing && !system_.temporary.empty();
}

// The temporary's name goes before its descriptor, which holds it locked.
void File::Discard() noexcept
{
    if (!system_.temporary.empty()) {
        ::unlink(system_.temporary.c_str());
        system_.temporary.clear();
    }
    if (IsOpen()) {
        ::close(system_.descriptor);
        system_.descriptor = -1;
    }
    system_.replacing = false;
    if (system_.oldDescriptor >= 0) {
        ::close(system_.oldDescriptor);
        system_.oldDescriptor = -1;
    }
}

void File::ThrowLastError() const
{
    throw FileException(CauseFromErrno(errno), fullPath_);
}

}  // namespace mivo::platform
