#include "platform/FolderListing.h"

#include "platform/win32/WideText.h"

#include <windows.h>

namespace mivo::platform {

namespace {

bool IsDotOrDotDot(const wchar_t* name)
{
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// A folder with a reparse point is a symbolic link or a junction to a
// folder: not walked into. A file with one (a link to a file, a file kept
// in the cloud) is a file.
EntryKind KindOf(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return EntryKind::File;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ? EntryKind::Folder : EntryKind::Other;
}

}  // namespace

bool IsFolder(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Listed through the wide functions and each name turned into the ANSI code
// page, as the shell turns dropped names: WIN32_FIND_DATAA holds a name of
// at most MAX_PATH bytes, which a Japanese name of fewer than MAX_PATH
// characters exceeds in UTF-8.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path)
{
    const std::wstring pattern = Widened(CP_ACP, JoinedPath(path, "*"));
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." or "..": when empty, nothing is found.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return std::vector<FolderEntry>{};
        }
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    do {
        if (!IsDotOrDotDot(found.cFileName)) {
            entries.push_back({Narrowed(CP_ACP, found.cFileName), KindOf(found.dwFileAttributes)});
        }
    } while (::FindNextFileW(search, &found));
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    if (!complete) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace mivo::platform
