#include "platform/LeftoverTemporaries.h"

#include "TextsAndLimits.h"
#include "platform/TemporaryName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace mivo::platform {

namespace {

// Whether the entry name of folder is a temporary left behind: a regular
// file that no process holds locked, written to long enough ago. It is
// removed while this process holds its lock, so that no writer can take it
// up meanwhile.
void RemoveIfLeftOver(int folder, const char* name, std::time_t now)
{
    const int descriptor = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        now - status.st_mtime >= kLeftoverTemporaryMinAgeSeconds && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        ::unlinkat(folder, name, 0);
    }
    ::close(descriptor);
}

}  // namespace

void RemoveLeftoverTemporaries(const std::string& folder) noexcept
{
    DIR* const listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* const entry = ::readdir(listing)) {
        if (IsTemporaryName(entry->d_name)) {
            RemoveIfLeftOver(::dirfd(listing), entry->d_name, now);
        }
    }
    ::closedir(listing);
}

}  // namespace mivo::platform
