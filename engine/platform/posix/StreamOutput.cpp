// Writes to outputs that are not regular files: a FIFO whose reader does not
// read, or a device that takes its bytes slowly, would block a write for
// ever, and no signal could end it (a signal may reach any of the run's
// threads, and the file class repeats what one interrupts). Such an output
// is written without blocking, and waits for room in short polls after which
// the run is asked whether it still wants the write. Regular files take this
// path only to be handed to Write.
#include "platform/File.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mivo::platform {

namespace {

bool IsRegularFile(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// A temporary, or an old output rewritten in place, is a regular file the
// program made or checked itself: the system is not asked again.
bool WrittenAsFile(const SystemFile& system)
{
    return system.replacing || system.inPlace || IsRegularFile(system.descriptor);
}

bool SetNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Waits up to kStreamWaitMilliseconds for room in the output: false when
// none came. An error or a hang-up shows in the next write, which then fails
// with its reason.
bool AwaitRoom(int descriptor)
{
    pollfd watched{descriptor, POLLOUT, 0};
    return ::poll(&watched, 1, kStreamWaitMilliseconds) != 0;
}

}  // namespace

// A stop finishes the output being written, as for a regular file, as long
// as the output takes bytes: only once it has taken none for
// kStreamStallMilliseconds is the write given up, so a reader that reads
// gets the whole output and one that never does holds the run no longer.
bool File::WriteUnlessStopped(const void* from, std::size_t bytes, const StopAsked& stopAsked)
{
    // A status query that fails here is met again by Write, which reports it
    // if the write fails too; a stream that cannot be made non-blocking is
    // written as before.
    if (!stopAsked || WrittenAsFile(system_) || !SetNonBlocking(system_.descriptor)) {
        Write(from, bytes);
        return true;
    }
    const auto* next = static_cast<const char*>(from);
    int stalledMilliseconds = 0;
    while (bytes > 0) {
        const ssize_t put = ::write(system_.descriptor, next, bytes);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ThrowLastError();
            }
            if (AwaitRoom(system_.descriptor)) {
                stalledMilliseconds = 0;
                continue;
            }
            stalledMilliseconds += kStreamWaitMilliseconds;
            if (stalledMilliseconds >= kStreamStallMilliseconds && stopAsked()) {
                return false;
            }
            continue;
        }
        if (put == 0) {
            throw FileException(FileErrorCause::DiskFull, fullPath_);
        }
        next += put;
        bytes -= static_cast<std::size_t>(put);
    }
    return true;
}

bool File::IsStream() const
{
    return IsOpen() && !WrittenAsFile(system_);
}

}  // namespace mivo::platform
