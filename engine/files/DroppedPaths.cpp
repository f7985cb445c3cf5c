#include "files/DroppedPaths.h"

#include "TextsAndLimits.h"
#include "files/OutputNaming.h"
#include "platform/FolderListing.h"

#include <algorithm>

namespace mivo {

namespace {

using platform::EntryKind;
using platform::FolderEntry;

// Walks the dropped paths into one list, ending early once the list holds
// more than the dropped-file list can take or a stop is asked for.
class Expansion {
public:
    explicit Expansion(const ExpandWatch& watch) : watch_(watch) {}

    // A drop of many files is stopped between them, as a tree between its
    // entries: each path is looked at, which on some systems takes long.
    void AddDropped(const std::string& path)
    {
        if (StopAsked()) {
            return;
        }
        if (platform::IsFolder(path)) {
            AddTree(path);
        } else {
            Add(path);
        }
    }

    [[nodiscard]] bool Ended() const { return result_.outcome != ExpandOutcome::Complete; }

    ExpandResult Result() && { return std::move(result_); }

private:
    void Add(std::string path)
    {
        result_.paths.push_back(std::move(path));
        if (TooManyToList(result_.paths.size())) {
            result_.outcome = ExpandOutcome::TooMany;
        }
        if (watch_.progress) {
            watch_.progress(result_.paths.size());
        }
    }

    bool StopAsked()
    {
        if (watch_.stopRequested && watch_.stopRequested()) {
            result_.outcome = ExpandOutcome::Stopped;
        }
        return Ended();
    }

    static bool IsListedFile(const FolderEntry& entry)
    {
        return entry.kind == EntryKind::File && IsListedInFolder(entry.name);
    }

    // The folder's MIDI files, then its subfolders, each group in byte order
    // of the names.
    void AddTree(const std::string& folder)
    {
        auto entries = platform::ListFolder(folder);
        if (!entries) {
            Add(folder);
            return;
        }
        std::sort(entries->begin(), entries->end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        // Subfolders wait until the folder's own files are listed: with a.mid, b/ and c.mid the
        // list gets a.mid, c.mid, then the tree of b.
        std::vector<std::string> subfolders;
        for (const FolderEntry& entry : *entries) {
            if (StopAsked()) {
                return;
            }
            if (IsListedFile(entry)) {
                Add(platform::JoinedPath(folder, entry.name));
                if (Ended()) {
                    return;
                }
            } else if (entry.kind == EntryKind::Folder) {
                subfolders.push_back(platform::JoinedPath(folder, entry.name));
            }
        }
        for (const std::string& subfolder : subfolders) {
            AddTree(subfolder);
            if (Ended()) {
                return;
            }
        }
    }

    // Held by reference, so the watch must outlive the expansion; ExpandDroppedPaths keeps its
    // expansion local to the call.
    const ExpandWatch& watch_;
    ExpandResult result_;
};

}  // namespace

ExpandResult ExpandDroppedPaths(const std::vector<std::string>& paths, const ExpandWatch& watch)
{
    Expansion expansion(watch);
    for (const std::string& path : paths) {
        if (expansion.Ended()) {
            break;
        }
        expansion.AddDropped(path);
    }
    // Result() can be called only on an rvalue, which lets the list be moved out and leaves the
    // expansion spent.
    return std::move(expansion).Result();
}

}  // namespace mivo
