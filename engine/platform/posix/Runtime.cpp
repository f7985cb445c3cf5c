#include "../Runtime.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <thread>

#ifdef __linux__
#include <sched.h>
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

}  // namespace mivo::platform
