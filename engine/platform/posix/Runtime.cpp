#include "platform/Runtime.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace mivo::platform {

void InitialiseRuntime()
{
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
