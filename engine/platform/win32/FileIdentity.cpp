#include "platform/FileIdentity.h"

#include "platform/PathRules.h"
#include "platform/win32/WideText.h"

#include <windows.h>

#include <cstdio>
#include <string_view>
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

// The path the system reaches through a long path ("\\?\C:\a.mid") or a
// device path ("\\.\C:\a.mid"), without its prefix: C:\a.mid, and
// \\server\share\a.mid for "\\?\UNC\server\share\a.mid". A prefix before
// anything else (a pipe, a volume by its GUID) stays.
std::string WithoutDevicePrefix(const std::string& full)
{
    if (full.size() < 4 || full[0] != '\\' || full[1] != '\\' || (full[2] != '?' && full[2] != '.') || full[3] != '\\') {
        return full;
    }
    const std::string_view rest = std::string_view(full).substr(4);
    if (DriveLengthOf(rest) == 2) {
        return std::string(rest);
    }
    if (rest.size() > 4 && FoldedAsNtfsFolds(std::string(rest.substr(0, 4))) == "UNC\\") {
        return "\\" + std::string(rest.substr(3));
    }
    return full;
}

// A path's long form (no 8.3 short names in it) where it exists; the form it
// was given where it does not.
std::string LongPathOf(const std::string& path)
{
    std::vector<char> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = ::GetLongPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) {
            break;
        }
        buffer.resize(length);  // too small: length is the size needed
    }
    return length == 0 ? path : std::string(buffer.data(), length);
}

// A folder's identity as a key's folder part. It starts with '*', which no
// full path does, so that it never meets a folder's path.
std::string FolderIdentityText(const FileId& id)
{
    char text[40];
    std::snprintf(text, sizeof text, "*%llx.%llx\\", static_cast<unsigned long long>(id.volume),
                  static_cast<unsigned long long>(id.file));
    return text;
}

}  // namespace

// Where the folder exists, its identity: every spelling that reaches it (a
// second drive letter for it, a folder link on the way, short names) gives
// the same one, as resolving the folder does on POSIX systems. A folder that
// is not there keeps its long form, with letters folded.
const std::string& FileKeyMaker::ResolvedFolder(const std::string& folder)
{
    if (lastFolder_ && *lastFolder_ == folder) {
        return lastResolved_;
    }
    const std::optional<FileId> id = IdentityOf(folder);
    lastResolved_ = id ? FolderIdentityText(*id) : FoldedAsNtfsFolds(LongPathOf(folder));
    lastFolder_ = folder;
    return lastResolved_;
}

// GetFullPathNameW gives the entry the system opens: both separators, "."
// and "..", and a name's trailing spaces and dots, which the system drops.
// Its name is then known in its folder, the file there or not: a
// not-yet-written output meets its other spellings before it exists.
FileKey FileKeyMaker::KeyOf(const std::string& path)
{
    const std::optional<std::string> full = FullPathOf(path);
    if (!full) {
        return {path, std::nullopt, path};
    }
    const std::string plain = WithoutDevicePrefix(*full);
    const std::size_t nameStart = NameStartOf(plain);
    std::string entry = ResolvedFolder(plain.substr(0, nameStart)) + FoldedAsNtfsFolds(plain.substr(nameStart));
    return {entry, IdentityOf(*full), entry};
}

}  // namespace mivo::platform
