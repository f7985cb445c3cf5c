/*
 * Picks out MIDI inputs by how their path ends, builds the output path beside each, and tells when
 * list entries meet on one file. Both classes turn an input path and its MakeOutputPath result
 * into file keys, each with an entry and an optional id, and look them up in maps filled by
 * earlier calls. Answers therefore depend on the order of the calls.
 */
#include "OutputNaming.h"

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

// Walks forward character by character, because a byte seen from the end could belong to a
// multibyte character. Inner spaces survive, and a path of nothing but white space comes back
// empty.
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
    // The clamp keeps the subtraction below from wrapping: for "a" the tail is 1 byte, which
    // cannot equal the extension.
    const std::size_t tail = std::min(trimmed.size(), kMidiExtension.size());
    return LowerCased(trimmed.substr(trimmed.size() - tail)) == kMidiExtension;
}

std::string MakeOutputPath(const std::string& path)
{
    const std::string_view base = std::string_view(path).substr(0, path.size() - std::min(path.size(), kMidiExtension.size()));
    const std::size_t nameStart = platform::NameStartOf(base);
    std::string output;
    output.reserve(path.size() + kOutputPrefix.size());
    output.append(base.substr(0, nameStart));
    output.append(kOutputPrefix);
    output.append(base.substr(nameStart));
    // The ending is always written in lower case, so "Song.MID" gives "Mivo_Song.mid".
    output.append(kMidiExtension);
    return output;
}

std::optional<std::size_t> FileAccessOrder::ReadWaitsFor(std::size_t i)
{
    const platform::FileKey input = keys_.KeyOf(paths_[i]);
    const platform::FileKey output = keys_.KeyOf(MakeOutputPath(paths_[i]));
    // Asked before entry i is noted, or the entry would find itself and wait for its own end.
    const std::optional<std::size_t> after = LastTouching(input);
    NoteTouching(input, i);
    // The output counts too: with "a.mid" then "Mivo_a.mid", entry 1 reads what entry 0 writes and
    // gets 0.
    NoteTouching(output, i);
    return after;
}

// Each map holds the last entry for its half of the key, so the later of the
// two answers is the last entry that is the same file by either half.
std::optional<std::size_t> FileAccessOrder::LastTouching(const platform::FileKey& key) const
{
    std::optional<std::size_t> last;
    if (const auto found = lastByEntry_.find(key.entry); found != lastByEntry_.end()) {
        last = found->second;
    }
    if (key.id) {
        if (const auto found = lastById_.find(*key.id); found != lastById_.end()) {
            last = std::max(last.value_or(0), found->second);
        }
    }
    return last;
}

void FileAccessOrder::NoteTouching(const platform::FileKey& key, std::size_t i)
{
    // Plain overwriting keeps the last entry only because i grows from call to call.
    lastByEntry_[key.entry] = i;
    if (key.id) {
        lastById_[*key.id] = i;
    }
}

bool InputProtection::OutputWouldOverwriteAnInput(const std::string& inputPath)
{
    const platform::FileKey input = keys_.KeyOf(inputPath);
    const platform::FileKey output = keys_.KeyOf(MakeOutputPath(inputPath));
    if (platform::SameFile(input, output)) {
        return true;
    }
    const auto byEntry = namesByEntry_.find(output.entry);
    const auto byId = output.id ? namesById_.find(*output.id) : namesById_.end();
    // Settled before this input is recorded, so only inputs of earlier calls count.
    const bool overEarlier = NamedOtherwise(byEntry == namesByEntry_.end() ? nullptr : &byEntry->second, output) ||
                             NamedOtherwise(byId == namesById_.end() ? nullptr : &byId->second, output);
    namesByEntry_[input.entry].insert(input.ownEntry);
    if (input.id) {
        namesById_[*input.id].insert(input.ownEntry);
    }
    return overEarlier;
}

// A set here holds at least one name, so more than one means some name differs from the output's
// own; a single name counts only if it differs.
bool InputProtection::NamedOtherwise(const std::unordered_set<std::string>* names, const platform::FileKey& output)
{
    return names != nullptr && (names->size() > 1 || !names->contains(output.ownEntry));
}

}  // namespace mivo
