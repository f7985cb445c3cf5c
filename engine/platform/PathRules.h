// Rules a path must meet before the program opens it, and the one place that
// knows the path separator of the platform.
#pragma once

// The system's own path limits.
#ifdef _WIN32
#include "platform/win32/PathLimits.h"
#else
#include "platform/posix/PathLimits.h"
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivo::platform {

#ifdef _WIN32
// The separator the system writes in full paths.
inline constexpr char kPathSeparator = '\\';
#else
// A backslash is an ordinary file-name character on POSIX systems.
inline constexpr char kPathSeparator = '/';
#endif

// Whether a single-byte character separates folders in a path. Windows takes
// a slash as well as a backslash, and paths typed in a console often have
// it. Callers step by character first: the second byte of a double-byte
// character is never a separator, even where its value is that of a
// backslash.
[[nodiscard]] constexpr bool IsPathSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// How many bytes of `path` name a drive: 2 for "C:" and its kin on Windows,
// where "C:a.mid" names a.mid in that drive's current folder; 0 otherwise,
// and on POSIX systems, where a colon is an ordinary character. A drive
// letter is ASCII, and ':' is never the second byte of a double-byte
// character, so no stepping by character is needed.
[[nodiscard]] constexpr std::size_t DriveLengthOf(std::string_view path)
{
#ifdef _WIN32
    const bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path.size() >= 2 && path[1] == ':' ? 2 : 0;
#else
    static_cast<void>(path);
    return 0;
#endif
}

// Where the last component of `path` starts: just after its last separator
// character, stepping by character (in code page 932 the second byte of ソ
// has the value of a backslash), and never inside its drive. 0 when `path`
// has neither.
[[nodiscard]] std::size_t NameStartOf(std::string_view path);

// The absolute, lexically normalised form of `path` ("." and ".." resolved,
// repeated separators collapsed), or nothing when it cannot be formed. On
// POSIX systems it serves the length rule and the texts of file errors only:
// the file opened is the one the kernel finds at the path as given, where a
// ".." after a link to a folder leads out of the folder linked to.
[[nodiscard]] std::optional<std::string> FullPathOf(const std::string& path);

// The full form of `path` if the program may open it: the path and its full
// form are within the path limits and the volume holding it can be
// queried. Nothing otherwise.
[[nodiscard]] std::optional<std::string> AdmitPath(const std::string& path);

// Whether `path` is within the system's path limits (its PathLimits.h:
// kMaxPathUnits on Windows, kMaxPathBytes and kMaxNameBytes elsewhere): the
// platform's other part of AdmitPath, asked of the path as given and of its
// full form.
[[nodiscard]] bool PathFitsLimits(const std::string& path);

// Whether the volume that holds the folder of the file at `path` (whose
// full form is `fullPath`) answers a query of its information: the platform's part
// of AdmitPath. It asks about the folder the system will open the file in.
[[nodiscard]] bool FolderVolumeIsReadable(const std::string& path, const std::string& fullPath);

}  // namespace mivo::platform
