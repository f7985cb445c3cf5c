// MivoChord_Volume_Converter: the desktop program.
#include "VolumeConverterApp.h"

#include "Version.h"
#include "platform/Runtime.h"

#include <cstdio>
#include <string_view>

wxIMPLEMENT_APP_NO_MAIN(CVolumeConverterApp);

int main(int argc, char** argv)
{
    // "--version" alone: the version and the commit on standard output, and
    // no window (a file of that name is given as ./--version).
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("MivoChord_Volume_Converter %s\n", mivo::kVersionLine);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // Before wx starts: the locale for the engine's multibyte stepping.
    mivo::platform::InitialiseRuntime();
    return wxEntry(argc, argv);
}
