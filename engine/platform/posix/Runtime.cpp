#include "platform/Runtime.h"

#include "platform/posix/Extensions.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace mivo::platform {

namespace {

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
    PrepareThreadsAndHeap();
}

unsigned UsableCpuCount()
{
    if (const unsigned usable = CpusThisProcessMayUse(); usable > 0) {
        return usable;
    }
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
