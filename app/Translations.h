// The window in the user's language: wxTranslations with the catalogs built
// into the program (the engine's), so that the layout's labels (XRC passes
// them through wxGetTranslation as it loads a window) and the boxes' texts
// come out in that language.
#pragma once

#include "language/Language.h"

namespace mivo::app {

// Before any window is loaded. Japanese, the program's own language, needs
// no catalog.
void UseLanguage(Language language);

}  // namespace mivo::app
