// The folder listing's parts that are the same on every platform.
#include "platform/FolderListing.h"

#include "platform/Multibyte.h"
#include "platform/PathRules.h"

namespace mivo::platform {

namespace {

// Each character overwrites the flag, so the last one decides; an empty folder leaves it false.
bool EndsInSeparator(const std::string& folder)
{
    bool lastIsSeparator = false;
    ForEachCharacter(folder, [&](std::size_t at, std::size_t length) {
        lastIsSeparator = length == 1 && IsPathSeparator(folder[at]);
    });
    return lastIsSeparator;
}

// A drive alone ("C:") names its current folder: a name joins it as it is.
bool NeedsSeparator(const std::string& folder)
{
    return !folder.empty() && !EndsInSeparator(folder) && DriveLengthOf(folder) != folder.size();
}

}  // namespace

// On POSIX, "a" and "a/" both give "a/b.mid" for the name "b.mid".
std::string JoinedPath(const std::string& folder, const std::string& name)
{
    std::string joined = folder;
    if (NeedsSeparator(folder)) {
        joined += kPathSeparator;
    }
    joined += name;
    return joined;
}

}  // namespace mivo::platform
