#include "../Runtime.h"

#include <clocale>
#include <csignal>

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

}  // namespace mivo::platform
