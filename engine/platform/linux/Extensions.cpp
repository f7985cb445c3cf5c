// The Linux side of Extensions.h: unnamed files (O_TMPFILE) and their
// linking through /proc/self/fd, extended attributes, the CPU affinity, and
// the C library's heap and thread stacks (glibc).
#include "platform/posix/Extensions.h"

#include "platform/FixedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

namespace mivo::platform {

namespace {

// Extended attributes an output keeps across a replacement: the user's own
// (a tag, a comment a file manager set) and the access list that goes with
// the permission bits. Security and trusted attributes are the system's and
// are not copied.
bool IsCarriedAttribute(std::string_view name)
{
    return name.starts_with("user.") || name == "system.posix_acl_access";
}

// The value of attribute name of descriptor, or nothing when it cannot be read.
std::optional<std::vector<char>> AttributeValue(int descriptor, const char* name)
{
    const ssize_t size = ::fgetxattr(descriptor, name, nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(descriptor, name, value.data(), value.size());
    if (got < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(got));
    return value;
}

}  // namespace

// One that cannot be copied is left out as the permission bits are when the
// file system refuses them. Nothing is allocated for a file without extended
// attributes, the usual case.
void CarryExtendedAttributesOver(int oldDescriptor, int newDescriptor)
{
    const ssize_t listBytes = ::flistxattr(oldDescriptor, nullptr, 0);
    if (listBytes <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(listBytes));
    const ssize_t listed = ::flistxattr(oldDescriptor, names.data(), names.size());
    if (listed <= 0) {
        return;
    }
    // The list is the names one after another, each ended by a NUL.
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        const std::string_view nameText(name);
        at += nameText.size() + 1;
        if (!IsCarriedAttribute(nameText)) {
            continue;
        }
        if (const auto value = AttributeValue(oldDescriptor, name)) {
            ::fsetxattr(newDescriptor, name, value->data(), value->size(), 0);
        }
    }
}

int OpenUnnamedFileIn(const char* folder)
{
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

int LinkUnnamedAs(int descriptor, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        // Without /proc: the same by the descriptor itself, where allowed.
        linked = ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    }
    return linked;
}

unsigned CpusThisProcessMayUse()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) != 0) {
        return 0;
    }
    return static_cast<unsigned>(std::max(0, CPU_COUNT(&usable)));
}

#ifdef __GLIBC__
namespace {

// Stack of each thread the program starts: the run's threads hold a few
// small frames, and the scan no recursion.
constexpr std::size_t kThreadStackBytes = std::size_t{256} << 10;

void* Nothing(void*)
{
    return nullptr;
}

// Makes the smallest of a few stack sizes that a thread can be started with
// the default: a program with much thread-local storage (a sanitizer's, say)
// needs more than kThreadStackBytes, and a thread asked for less than that
// storage is refused.
void UseSmallThreadStacks()
{
    for (const std::size_t bytes : {kThreadStackBytes, 4 * kThreadStackBytes, 16 * kThreadStackBytes}) {
        pthread_attr_t attributes;
        if (::pthread_getattr_default_np(&attributes) != 0) {
            return;
        }
        pthread_t probe;
        const bool started = ::pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                             ::pthread_create(&probe, &attributes, Nothing, nullptr) == 0;
        if (started) {
            ::pthread_join(probe, nullptr);
            ::pthread_setattr_default_np(&attributes);
        }
        ::pthread_attr_destroy(&attributes);
        if (started) {
            return;
        }
    }
}

}  // namespace
#endif

void PrepareThreadsAndHeap()
{
#ifdef __GLIBC__
    // The C library gives each thread that allocates a heap of its own, which
    // reserves 64 MB of address space however little it holds and is never
    // given back: a run's readers would take address space that a run one file
    // at a time has for its files (under a limit, every retry would find it
    // gone). All threads share the one heap; a run allocates a few blocks per
    // file, so they hardly ever meet at its lock.
    mallopt(M_ARENA_MAX, 1);
    // A fixed threshold: large blocks never end up in the heap.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingMinBytes));
    // Threads get stacks of kThreadStackBytes instead of the 8 MB the stack
    // limit gives them: the library keeps the stacks of ended threads mapped
    // for reuse, so a large file that ran out of memory spread over threads
    // would find their stacks still holding the address space its retry on
    // one thread needs. The run's threads keep little on their stacks.
    UseSmallThreadStacks();
#endif
}

}  // namespace mivo::platform
