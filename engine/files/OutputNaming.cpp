/*
 * Decides from a name alone whether a file counts as MIDI input, and builds the output's path from
 * the input's. Text is walked by whole characters, so that a byte inside a multibyte character is
 * not taken for a space or a letter. Nothing here looks at the disk.
 */
#include "files/OutputNaming.h"

#include "TextsAndLimits.h"
#include "platform/Multibyte.h"
#include "platform/PathRules.h"

#include <algorithm>
#include <string_view>

namespace mivo {

namespace {

// Single-byte white space only; bytes of multibyte characters never are.
bool IsSingleByteSpace(std::string_view character)
{
    if (character.size() != 1) {
        return false;
    }
    const unsigned char c = static_cast<unsigned char>(character.front());
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Goes forward, remembering the end of the last character that is not a space; a text of spaces
// alone gives an empty view.
std::string_view WithoutTrailingSpace(std::string_view path)
{
    std::size_t keep = 0;
    platform::ForEachCharacter(path, [&](std::size_t at, std::size_t length) {
        if (!IsSingleByteSpace(path.substr(at, length))) {
            keep = at + length;
        }
    });
    return path.substr(0, keep);
}

// Lower-cases single-byte A-Z; multibyte characters stay as they are.
std::string LowerCased(std::string_view text)
{
    std::string lowered(text);
    platform::ForEachCharacter(text, [&](std::size_t at, std::size_t length) {
        if (length == 1 && lowered[at] >= 'A' && lowered[at] <= 'Z') {
            lowered[at] = static_cast<char>(lowered[at] - 'A' + 'a');
        }
    });
    return lowered;
}

}  // namespace

bool HasMidiName(const std::string& path)
{
    const std::string_view trimmed = WithoutTrailingSpace(path);
    // A name shorter than the extension is compared whole, which keeps the subtraction below from
    // wrapping.
    const std::size_t tail = std::min(trimmed.size(), kMidiExtension.size());
    return LowerCased(trimmed.substr(trimmed.size() - tail)) == kMidiExtension;
}

bool IsListedInFolder(std::string_view name)
{
    // The prefix is matched in its exact case, unlike the extension.
    return !name.starts_with(kOutputPrefix) && HasMidiName(std::string(name));
}

std::string MakeOutputPath(const std::string& path)
{
    // Cuts by length without looking at the bytes, so the path should already end in the
    // extension: dir/a.MID leaves dir/a and gives dir/Mivo_a.mid.
    const std::string_view base = std::string_view(path).substr(0, path.size() - std::min(path.size(), kMidiExtension.size()));
    const std::size_t nameStart = platform::NameStartOf(base);
    std::string output;
    output.reserve(path.size() + kOutputPrefix.size());
    output.append(base.substr(0, nameStart));
    output.append(kOutputPrefix);
    output.append(base.substr(nameStart));
    output.append(kMidiExtension);
    return output;
}

}  // namespace mivo
