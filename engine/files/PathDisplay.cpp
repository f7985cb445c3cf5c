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
// Where not even the name fits, the folders go and the name itself is
// shortened in its middle: its start (a track number, say) and its end (the
// extension) both tell which file it is.
std::string KeepingCharacters(std::string_view text, const std::vector<std::size_t>& starts,
                              std::size_t nameCharacters, std::size_t kept)
{
    const std::size_t characters = starts.size() - 1;
    const std::size_t nameStart = characters - nameCharacters;
    std::size_t start = 0;
    std::size_t startKept = 0;
    std::size_t end = 0;
    if (kept >= nameCharacters) {
        end = std::min(kept, std::max(nameCharacters, kept - kept / 2));
        startKept = kept - end;
    } else {
        start = nameStart;
        startKept = kept / 2;
        end = kept - startKept;
    }
    std::string shortened(text.substr(starts[start], starts[start + startKept] - starts[start]));
    shortened += kEllipsis;
    shortened += text.substr(starts[characters - end]);
    return shortened;
}

// A line may break after these: a space, and a separator (which stays at the
// end of its line, so that the break reads as a folder's end).
bool BreaksAfter(char c)
{
    return c == ' ' || platform::IsPathSeparator(c);
}

// The bytes of the longest start of text, in whole characters and at least
// one, that fits; text itself does not fit.
std::size_t LongestFittingStart(std::string_view text, const std::function<bool(std::string_view)>& fits)
{
    const std::vector<std::size_t> starts = CharacterStarts(text);
    std::size_t low = 1;
    std::size_t high = starts.size() - 1;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(text.substr(0, starts[middle]))) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return starts[std::min(low, starts.size() - 1)];
}

// One paragraph (no line break in it) wrapped.
std::string WrapParagraph(std::string_view rest, const std::function<bool(std::string_view)>& fits)
{
    std::string wrapped;
    while (!rest.empty() && !fits(rest)) {
        const std::size_t cut = LongestFittingStart(rest, fits);
        std::size_t lineEnd = cut;
        if (cut < rest.size() && rest[cut] == ' ') {
            lineEnd = cut + 1;  // the break is the space just after the line
        } else {
            // Separators and spaces are single bytes in UTF-8: a byte of
            // either value is the character itself.
            for (std::size_t at = cut; at > 0; --at) {
                if (BreaksAfter(rest[at - 1])) {
                    lineEnd = at;
                    break;
                }
            }
        }
        std::string_view line = rest.substr(0, lineEnd);
        while (line.size() > 1 && line.back() == ' ') {
            line.remove_suffix(1);
        }
        wrapped += line;
        rest.remove_prefix(lineEnd);
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
        if (!rest.empty()) {
            wrapped += '\n';
        }
    }
    wrapped += rest;
    return wrapped;
}

}  // namespace

std::string WrapToFit(std::string_view text, const std::function<bool(std::string_view)>& fits)
{
    std::string wrapped;
    for (std::size_t from = 0;;) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        wrapped += WrapParagraph(text.substr(from, end - from), fits);
        if (end == text.size()) {
            return wrapped;
        }
        wrapped += '\n';
        from = end + 1;
    }
}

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
