#include "files/PathDisplay.h"

#include "platform/PathRules.h"
#include "TextsAndLimits.h"

#include <algorithm>
#include <vector>

namespace mivo {

namespace {

// Where each UTF-8 character of text starts, and text.size() last.
std::vector<std::size_t> CharacterStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            starts.push_back(at);
        }
    }
    starts.push_back(text.size());
    return starts;
}

// The shortened form keeping kept of the text's characters: the name's
// characters go to the end's share first, the rest is shared out evenly.
std::string KeepingCharacters(std::string_view text, const std::vector<std::size_t>& starts,
                              std::size_t nameCharacters, std::size_t kept)
{
    const std::size_t characters = starts.size() - 1;
    const std::size_t end = std::min(kept, std::max(nameCharacters, kept - kept / 2));
    const std::size_t start = kept - end;
    std::string shortened(text.substr(0, starts[start]));
    shortened += kEllipsis;
    shortened += text.substr(starts[characters - end]);
    return shortened;
}

}  // namespace

std::string WithSystemSeparators(std::string path)
{
    if constexpr (platform::kPathSeparator != '/') {
        std::replace(path.begin(), path.end(), '/', platform::kPathSeparator);
    }
    return path;
}

std::string ShortenInMiddle(std::string_view text, const std::function<bool(std::string_view)>& fits)
{
    if (fits(text)) {
        return std::string(text);
    }
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const std::size_t characters = starts.size() - 1;
    // UTF-8 text: a separator byte is always a character of its own.
    std::size_t nameCharacters = 0;
    while (nameCharacters < characters &&
           !platform::IsPathSeparator(text[starts[characters - nameCharacters - 1]])) {
        ++nameCharacters;
    }
    // The most characters kept that still fit, found by halving: [low, high)
    // holds it, low always fitting (or 0).
    std::size_t low = 0;
    std::size_t high = characters;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(KeepingCharacters(text, starts, nameCharacters, middle))) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return KeepingCharacters(text, starts, nameCharacters, low);
}

}  // namespace mivo
