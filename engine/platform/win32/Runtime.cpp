#include "platform/Runtime.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace mivo::platform {

// Paths are stepped by the ANSI code page through the Windows API, which
// follows the system (or the manifest) without any call; the C runtime's
// locale is left alone, since nothing of the program reads it. Files are
// opened as handles, never as the runtime's numbered descriptors, so a closed
// standard descriptor is no slot a file could fall into.
void InitialiseRuntime()
{
}

unsigned UsableCpuCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

Language UserInterfaceLanguage()
{
    return LanguageOfUiLanguageId(::GetUserDefaultUILanguage());
}

}  // namespace mivo::platform
