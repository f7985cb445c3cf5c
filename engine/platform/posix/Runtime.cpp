#include "platform/Runtime.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

namespace mivo::platform {

namespace {

// Stack of each thread the program starts: the run's threads hold a few
// small frames, and the scan no recursion.
[[maybe_unused]] constexpr std::size_t kThreadStackBytes = std::size_t{256} << 10;

#ifdef __GLIBC__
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
#endif

// The standard descriptors a program is started without: the system gives
// the lowest free descriptor to the next file opened, so the run's first
// old output would become standard output and take the closing text. Each
// closed one gets /dev/null, opened the other way round (standard input for
// writing, the outputs for reading), so that using it fails as using the
// closed descriptor did: a closed standard output is still a write error.
void FillClosedStandardDescriptors()
{
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        if (::fcntl(standard, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int stuffing = ::open("/dev/null", standard == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (stuffing >= 0 && stuffing != standard) {
            ::dup2(stuffing, standard);
            ::close(stuffing);
        }
    }
}

}  // namespace

void InitialiseRuntime()
{
    FillClosedStandardDescriptors();
    std::setlocale(LC_ALL, "");
#ifdef SIGXFSZ
    // Without this a write beyond RLIMIT_FSIZE kills the process; ignored, the
    // write fails with EFBIG and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef __GLIBC__
    // The C library gives each thread that allocates a heap of its own, which
    // reserves 64 MB of address space however little it holds and is never
    // given back: a run's readers would take address space that a run one file
    // at a time has for its files (under a limit, every retry would find it
    // gone). All threads share the one heap; a run allocates a few blocks per
    // file, so they hardly ever meet at its lock.
    mallopt(M_ARENA_MAX, 1);
    // Threads get stacks of kThreadStackBytes instead of the 8 MB the stack
    // limit gives them: the library keeps the stacks of ended threads mapped
    // for reuse, so a large file that ran out of memory spread over threads
    // would find their stacks still holding the address space its retry on
    // one thread needs. The run's threads keep little on their stacks.
    UseSmallThreadStacks();
#endif
}

unsigned UsableCpuCount()
{
#ifdef __linux__
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) == 0) {
        const int count = CPU_COUNT(&usable);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

Language UserInterfaceLanguage()
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string_view(value == nullptr ? "" : value);
    };
    return LanguageOfLocale({.language = variable("LANGUAGE"),
                             .lcAll = variable("LC_ALL"),
                             .lcMessages = variable("LC_MESSAGES"),
                             .lang = variable("LANG")});
}

}  // namespace mivo::platform
