#include "run/SameFileRules.h"

#include "files/OutputNaming.h"

#include <algorithm>

namespace mivo {

std::optional<std::size_t> FileAccessOrder::ReadWaitsFor(std::size_t i)
{
    const platform::FileKey input = keys_.KeyOf(paths_[i]);
    const platform::FileKey output = keys_.KeyOf(MakeOutputPath(paths_[i]));
    const std::optional<std::size_t> after = LastTouching(input);
    NoteTouching(input, i);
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
    const bool overEarlier = NamedOtherwise(byEntry == namesByEntry_.end() ? nullptr : &byEntry->second, output) ||
                             NamedOtherwise(byId == namesById_.end() ? nullptr : &byId->second, output);
    namesByEntry_[input.entry].insert(input.ownEntry);
    if (input.id) {
        namesById_[*input.id].insert(input.ownEntry);
    }
    return overEarlier;
}

bool InputProtection::NamedOtherwise(const std::unordered_set<std::string>* names, const platform::FileKey& output)
{
    return names != nullptr && (names->size() > 1 || !names->contains(output.ownEntry));
}

}  // namespace mivo
