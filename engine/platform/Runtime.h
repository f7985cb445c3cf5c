// Process-wide preparation, done once by each program's main before anything
// else of the program runs.
#pragma once

namespace mivo::platform {

// On POSIX systems the C runtime's multibyte routines follow the user's
// locale, so paths are stepped in the user's encoding, and a write over the
// file-size limit fails as an error of that write instead of ending the
// process. On Windows paths are stepped by the ANSI code page, which needs
// no preparation.
void InitialiseRuntime();

}  // namespace mivo::platform
