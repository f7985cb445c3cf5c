// The path rules that are the same on every platform.
#include "PathRules.h"

namespace mivo::platform {

std::optional<std::string> AdmitPath(const std::string& path)
{
    if (!PathFitsLimits(path)) {
        return std::nullopt;
    }
    auto full = FullPathOf(path);
    if (!full || !PathFitsLimits(*full)) {
        return std::nullopt;
    }
    if (!FolderVolumeIsReadable(path, *full)) {
        return std::nullopt;
    }
    return full;
}

}  // namespace mivo::platform
