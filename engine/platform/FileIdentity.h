// Which file a path names, as the system resolves it: how the run tells that
// two of its paths are one file, however each is spelt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mivo::platform {

// An existing file's identity on its system: device and inode on POSIX, the
// volume's serial number and the file index on Windows. Every name of the
// file (a hard link, a link to it, another spelling) gives the same one.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    friend bool operator==(const FileId&, const FileId&) = default;
};

// What a path names: the entry the system would open, as its folder and the
// name in it, and the identity of the file found there, when there is one.
// The folder is resolved as the system resolves it: links followed on POSIX
// systems; on Windows the folder's own identity where it exists (which
// every drive letter, link and prefix that reaches it shares), and the name
// with letters folded as NTFS folds them. So a file that is not there yet
// is still known under each of its spellings.
struct FileKey {
    std::string entry;
    std::optional<FileId> id;
    // The entry of the path's own last component, a link there not
    // followed: the name under which the path reaches entry.
    std::string ownEntry;
};

// Two paths name one file when they name the same entry, or when both name
// an existing file and it is the same one. This is the program's one rule
// for it.
[[nodiscard]] inline bool SameFile(const FileKey& a, const FileKey& b)
{
    return a.entry == b.entry || (a.id && b.id && *a.id == *b.id);
}

// Makes the keys of paths. The paths of a run mostly share a folder, so the
// last folder resolved is remembered and not asked of the system again.
class FileKeyMaker {
public:
    [[nodiscard]] FileKey KeyOf(const std::string& path);

private:
    // How `folder` (a path's part up to and with its last separator, or
    // empty for the working folder) is known in a key: its full, resolved
    // form, or on Windows its identity where it exists.
    [[nodiscard]] const std::string& ResolvedFolder(const std::string& folder);

    std::optional<std::string> lastFolder_;
    std::string lastResolved_;
};

}  // namespace mivo::platform

template <>
struct std::hash<mivo::platform::FileId> {
    std::size_t operator()(const mivo::platform::FileId& id) const noexcept
    {
        return std::hash<std::uint64_t>()(id.file * 0x9E3779B97F4A7C15ull ^ id.volume);
    }
};
