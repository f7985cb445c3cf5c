#include "../Runtime.h"

namespace mivo::platform {

// Paths are stepped by the ANSI code page through the Windows API, which
// follows the system (or the manifest) without any call; the C runtime's
// locale is left alone, since nothing of the program reads it.
void InitialiseRuntime()
{
}

}  // namespace mivo::platform
