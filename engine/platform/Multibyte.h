// Character stepping in the encoding of paths, so that paths are walked
// character by character and never split inside a character: the user's
// locale through the C runtime on POSIX systems, the ANSI code page that the
// Windows API uses for its "A" functions on Windows.
//
// Paths are bytes in that encoding; the program's own texts are UTF-8. A
// path shown in a text (a file exception's message) is converted once, by
// PathAsText, so that every text the engine hands out is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mivo::platform {

// Bytes of the character starting at `text[at]`. A byte that does not start a
// valid character of the encoding counts as a character of one byte.
[[nodiscard]] std::size_t CharacterLength(std::string_view text, std::size_t at);

// `path` as UTF-8 text for a message. On POSIX systems the bytes as they
// are (the locale's encoding, UTF-8 on today's desktops); on Windows
// converted from the ANSI code page, which is code page 932 on a Japanese
// system where the manifest's UTF-8 is not honoured.
[[nodiscard]] std::string PathAsText(const std::string& path);

// Calls `visit(offset, length)` for each character of `text`, in order.
template <typename Visit>
void ForEachCharacter(std::string_view text, Visit&& visit)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        visit(at, length);
        at += length;
    }
}

}  // namespace mivo::platform
