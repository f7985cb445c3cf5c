// The path rules that are the same on every platform.
#include "PathRules.h"

#include "../TextsAndLimits.h"

namespace mivo::platform {

std::optional<std::string> AdmitPath(const std::string& path)
{
    if (path.size() >= kMaxPathBytes) {
        return std::nullopt;
    }
    auto full = FullPathOf(path);
    if (!full || full->size() >= kMaxPathBytes) {
        return std::nullopt;
    }
    if (!FolderVolumeIsReadable(path, *full)) {
        return std::nullopt;
    }
    return full;
}

}  // namespace mivo::platform
