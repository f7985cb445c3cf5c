// The boundary between wxWidgets strings and the engine's byte strings.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace mivo::app {

// A path as the engine takes it: the exact bytes of the name on disk.
[[nodiscard]] std::string PathBytes(const wxString& path);

// Engine bytes in the file-name encoding (a path, or a text that holds one)
// for display.
[[nodiscard]] wxString PathText(std::string_view bytes);

// One of the program's own texts (UTF-8) for display.
[[nodiscard]] wxString MessageString(std::string_view text);

}  // namespace mivo::app
