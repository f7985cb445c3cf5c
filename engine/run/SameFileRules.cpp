#include "run/SameFileRules.h"

#include "files/OutputNaming.h"

#include <algorithm>

namespace mivo {

std::optional<std::size_t> FileAccessOrder::ReadWaitsFor(std::size_t i, EntryKeys* keys)
{
    platform::FileKey input = keys_.KeyOf(paths_[i]);
    platform::FileKey output = keys_.KeyOf(MakeOutputPath(paths_[i]));
    // The output too: its old file is opened and locked by the one that
    // prepares the file, which must find there what the file's turn would.
    const std::optional<std::size_t> afterInput = LastTouching(input);
    const std::optional<std::size_t> afterOutput = LastTouching(output);
    const std::optional<std::size_t> after =
        afterInput && afterOutput ? std::max(*afterInput, *afterOutput) : afterInput ? afterInput : afterOutput;
    NoteTouching(input, i);
    NoteTouching(output, i);
    if (keys != nullptr) {
        *keys = {std::move(input), std::move(output)};
    }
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

// A few status queries per entry, once: the same as the reads ask later.
bool InputProtection::NoteEveryInput(const std::function<bool()>& stopAsked)
{
    if (inputsNoted_) {
        return true;
    }
    namesByEntry_.clear();
    namesById_.clear();
    for (const std::string& path : paths_) {
        if (stopAsked && stopAsked()) {
            namesByEntry_.clear();
            namesById_.clear();
            return false;
        }
        const platform::FileKey input = keys_.KeyOf(path);
        namesByEntry_[input.entry].insert(input.ownEntry);
        if (input.id) {
            namesById_[*input.id].insert(input.ownEntry);
        }
    }
    inputsNoted_ = true;
    return true;
}

bool InputProtection::OutputWouldOverwriteAnInput(std::size_t i, const EntryKeys* known)
{
    static_cast<void>(NoteEveryInput());
    const platform::FileKey input = known != nullptr ? known->input : keys_.KeyOf(paths_[i]);
    asked_ = known != nullptr ? known->output : keys_.KeyOf(MakeOutputPath(paths_[i]));
    if (platform::SameFile(input, asked_)) {
        return true;
    }
    const auto byEntry = namesByEntry_.find(asked_.entry);
    const auto byId = asked_.id ? namesById_.find(*asked_.id) : namesById_.end();
    return NamedOtherwise(byEntry == namesByEntry_.end() ? nullptr : &byEntry->second, asked_) ||
           NamedOtherwise(byId == namesById_.end() ? nullptr : &byId->second, asked_);
}

// The old file left the output's name; no input reached it under another name
// (the output would have been refused), so its identity now stands for no
// input, and the system may give it to a new file. The inputs named by the
// output's entry now reach the new file.
void InputProtection::NoteOutputReplaced(std::size_t i, const std::optional<platform::FileId>& written)
{
    if (asked_.id) {
        namesById_.erase(*asked_.id);
    }
    // The name is the one just asked about; only the file there is new.
    const platform::FileKey replaced =
        written ? platform::FileKey{asked_.entry, written, asked_.ownEntry} : keys_.KeyOf(MakeOutputPath(paths_[i]));
    const auto byEntry = namesByEntry_.find(replaced.entry);
    if (replaced.id && byEntry != namesByEntry_.end()) {
        namesById_[*replaced.id].insert(byEntry->second.begin(), byEntry->second.end());
    }
}

bool InputProtection::NamedOtherwise(const std::unordered_set<std::string>* names, const platform::FileKey& output)
{
    return names != nullptr && (names->size() > 1 || !names->contains(output.ownEntry));
}

}  // namespace mivo
