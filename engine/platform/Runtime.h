// Process-wide preparation, done once by each program's main before anything
// else of the program runs.
#pragma once

#include "language/Language.h"

namespace mivo::platform {

// On POSIX systems the C runtime's multibyte routines follow the user's
// locale, so paths are stepped in the user's encoding, and a write over the
// file-size limit fails as an error of that write instead of ending the
// process; a standard descriptor the program was started without is taken
// by /dev/null, so that no file the run opens becomes standard output. On
// Windows paths are stepped by the ANSI code page, which needs
// no preparation.
void InitialiseRuntime();

// The number of CPUs this process may run on (its affinity, where the system
// has one), at least 1: how many files a run converts at once by default.
[[nodiscard]] unsigned UsableCpuCount();

// The language the user's texts are to be in: on Windows from the user's
// interface language (GetUserDefaultUILanguage), elsewhere from the locale
// variables gettext reads for messages (LanguageOfLocale).
[[nodiscard]] Language UserInterfaceLanguage();

}  // namespace mivo::platform
