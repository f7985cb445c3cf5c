#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace mivo::platform {

namespace {

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// An entry's kind from its own status (a link as a link), and for a link
// from what it points at: only a link to a regular file counts as a file.
EntryKind KindAt(int folder, const char* name)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Other;
    }
    if (S_ISDIR(status.st_mode)) {
        return EntryKind::Folder;
    }
    if (S_ISREG(status.st_mode)) {
        return EntryKind::File;
    }
    if (S_ISLNK(status.st_mode) && ::fstatat(folder, name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
        return EntryKind::File;
    }
    return EntryKind::Other;
}

// The kind the listing gives for free on most file systems, asking the
// system only for links and where the file system leaves it unknown.
EntryKind KindOf(int folder, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
    case DT_UNKNOWN:
        return KindAt(folder, entry.d_name);
    default:
        return EntryKind::Other;
    }
}

}  // namespace

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path)
{
    DIR* const folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* const entry = ::readdir(folder);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        if (!IsDotOrDotDot(entry->d_name)) {
            entries.push_back({entry->d_name, KindOf(::dirfd(folder), *entry)});
        }
    }
    ::closedir(folder);
    if (!complete) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace mivo::platform
