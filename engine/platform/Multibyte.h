// Character stepping in the user's multibyte encoding, through the C
// runtime's own routines, so that paths are walked character by character
// and never split inside a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace mivo::platform {

// Bytes of the character starting at text[at]. A byte that does not start a
// valid character of the encoding counts as a character of one byte.
[[nodiscard]] std::size_t CharacterLength(std::string_view text, std::size_t at);

// Calls visit(offset, length) for each character of text, in order.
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
