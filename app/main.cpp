// MivoChord_Volume_Converter: the desktop program.
#include "VolumeConverterApp.h"

#include "platform/Runtime.h"

wxIMPLEMENT_APP_NO_MAIN(CVolumeConverterApp);

int main(int argc, char** argv)
{
    // Before wx starts: the locale for the engine's multibyte stepping.
    mivo::platform::InitialiseRuntime();
    return wxEntry(argc, argv);
}
