#include "platform/FileIdentity.h"

#include "platform/PathRules.h"
#include "platform/WideText.h"

#include <windows.h>

#include <vector>

namespace mivo::platform {

namespace {

// Letters folded as NTFS compares names: to upper case, one UTF-16 unit at a
// time, the same for every locale. The result is UTF-8, which keeps every
// character apart.
std::string FoldedAsNtfsFolds(const std::string& path)
{
    std::wstring wide = Widened(CP_ACP, path);
    if (!wide.empty()) {
        std::wstring upper(wide.size(), L'\0');
        const int length = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                          upper.data(), static_cast<int>(upper.size()));
        if (length == static_cast<int>(wide.size())) {
            wide = std::move(upper);
        }
    }
    return Narrowed(CP_UTF8, wide);
}

// The file's identity from an open with no access rights, which no share
// mode refuses: another program holding the file does not hide it.
std::optional<FileId> IdentityOf(const std::string& fullPath)
{
    const HANDLE handle = ::CreateFileA(fullPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL known = ::GetFileInformationByHandle(handle, &information);
    ::CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    return FileId{information.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace

// The long form of an existing folder (no 8.3 short names in it); a folder
// that is not there keeps the form it was given.
const std::string& FileKeyMaker::ResolvedFolder(const std::string& folder)
{
    if (lastFolder_ && *lastFolder_ == folder) {
        return lastResolved_;
    }
    std::vector<char> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = ::GetLongPathNameA(folder.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) {
            break;
        }
        buffer.resize(length);  // too small: length is the size needed
    }
    lastResolved_ = length == 0 ? folder : std::string(buffer.data(), length);
    lastFolder_ = folder;
    return lastResolved_;
}

// GetFullPathNameA gives the entry the system opens: both separators, "."
// and "..", and a name's trailing spaces and dots, which the system drops.
FileKey FileKeyMaker::KeyOf(const std::string& path)
{
    const std::optional<std::string> full = FullPathOf(path);
    if (!full) {
        return {path, std::nullopt, path};
    }
    const std::size_t nameStart = NameStartOf(*full);
    const std::string entry = ResolvedFolder(full->substr(0, nameStart)) + full->substr(nameStart);
    std::string folded = FoldedAsNtfsFolds(entry);
    return {folded, IdentityOf(*full), folded};
}

}  // namespace mivo::platform
