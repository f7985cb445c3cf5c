// What a dropped folder holds, asked of the system: the platform's part of
// the folder expansion (DroppedPaths.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivo::platform {

// What an entry of a folder is, as the expansion treats it.
enum class EntryKind {
    File,    // a file, or a link to one: listed when its name is a MIDI name
    Folder,  // a folder itself, never a link to one: walked into
    Other,   // a link to a folder, a link to nothing, a device, a pipe: left out
};

struct FolderEntry {
    std::string name;  // the entry's own name, bytes in the encoding of paths
    EntryKind kind = EntryKind::Other;
};

// The path of the entry `name` in `folder`: one separator between them, none
// added after a folder that ends in one (found by character, so that the
// second byte of a double-byte character is no separator), nor on Windows
// after a drive's "C:", which names that drive's current folder.
[[nodiscard]] std::string JoinedPath(const std::string& folder, const std::string& name);

// Whether `path` names a folder, following links: a dropped link to a folder
// is expanded, as the user chose it (links met inside a folder are not).
[[nodiscard]] bool IsFolder(const std::string& path);

// The entries of the folder at `path`, in no particular order and without "."
// and "..", or nothing when the folder cannot be read to its end.
[[nodiscard]] std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

}  // namespace mivo::platform
