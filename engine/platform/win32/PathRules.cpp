#include "platform/PathRules.h"

#include "TextsAndLimits.h"
#include "platform/win32/WideText.h"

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

// The wide function, which knows no length limit of its own; the path comes
// and goes in the ANSI code page, as every path of the program does.
std::optional<std::string> FullPathOf(const std::string& path)
{
    const std::wstring wide = Widened(CP_ACP, path);
    if (wide.empty()) {
        return std::nullopt;
    }
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return Narrowed(CP_ACP, buffer);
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
