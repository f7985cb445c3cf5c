// The path rules that are the same on every platform.
#include "platform/PathRules.h"

#include "platform/Multibyte.h"

namespace mivo::platform {

std::size_t NameStartOf(std::string_view path)
{
    // Without a separator the name follows the drive: on Windows "C:a.mid" gives 2. A path ending
    // in a separator gives its size, an empty name.
    std::size_t start = DriveLengthOf(path);
    ForEachCharacter(path, [&](std::size_t at, std::size_t length) {
        if (length == 1 && IsPathSeparator(path[at])) {
            start = at + 1;
        }
    });
    return start;
}

std::optional<std::string> AdmitPath(const std::string& path)
{
    if (!PathFitsLimits(path)) {
        return std::nullopt;
    }
    auto full = FullPathOf(path);
    // A short relative path can grow past the limits once its folder is put before it.
    if (!full || !PathFitsLimits(*full)) {
        return std::nullopt;
    }
    if (!FolderVolumeIsReadable(path, *full)) {
        return std::nullopt;
    }
    return full;
}

}  // namespace mivo::platform
