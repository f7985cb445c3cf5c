// The boundary between wxWidgets strings and the engine's byte strings.
//
// Paths are bytes in the encoding the system's file functions take: the
// file-name encoding of the locale on Linux (UTF-8 on today's desktops), the
// ANSI code page of the "A" functions on Windows (UTF-8 under the program's
// manifest where Windows honours it, else the system's: 932 on a Japanese
// system). Every text the engine hands out is UTF-8, a path in it included
// (the engine converts it once); on Linux such a path is the name's bytes as
// they are, which need not be UTF-8.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace mivo::app {

// A path as the engine takes it: the exact bytes the system's file functions
// would be given for this name.
[[nodiscard]] std::string PathBytes(const wxString& path);

// A path from the engine for display: the inverse of PathBytes.
[[nodiscard]] wxString PathString(std::string_view path);

// One of the engine's texts for display: UTF-8, or where a path in it is not,
// that path in the locale's encoding.
[[nodiscard]] wxString MessageString(std::string_view text);

}  // namespace mivo::app
