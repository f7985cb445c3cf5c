#include "platform/PathRules.h"

#include "TextsAndLimits.h"
#include "platform/WideText.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace mivo::platform {

namespace {

// Whether the volume that holds folder answers a query of its information:
// it fails for a drive with no medium, or one that is not there.
bool VolumeIsReadable(const std::string& folder)
{
    // The volume's path is a part of the folder's, which may be longer than
    // MAX_PATH bytes in UTF-8.
    std::vector<char> volume(std::max<std::size_t>(folder.size(), MAX_PATH) + 1);
    if (!::GetVolumePathNameA(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        return false;
    }
    return ::GetVolumeInformationA(volume.data(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != FALSE;
}

}  // namespace

std::optional<std::string> FullPathOf(const std::string& path)
{
    if (path.empty()) {
        return std::nullopt;
    }
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            return std::string(buffer.data(), length);
        }
        // Too small: length is then the size needed, its NUL included.
        buffer.resize(length);
    }
}

bool FolderVolumeIsReadable(const std::string& /*path*/, const std::string& fullPath)
{
    return VolumeIsReadable(fullPath.substr(0, NameStartOf(fullPath)));
}

bool PathFitsLimits(const std::string& path)
{
    return Widened(CP_ACP, path).size() < kMaxPathUnits;
}

}  // namespace mivo::platform
