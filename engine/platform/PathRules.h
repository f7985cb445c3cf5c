// Rules a path must meet before the program opens it, and the one place that
// knows the path separator of the platform.
#pragma once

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

// Where the last component of `path` starts: just after its last separator
// character, stepping by character (in code page 932 the second byte of ソ
// has the value of a backslash). 0 when `path` has no separator.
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

// Whether `path` is within the system's path limits (kMaxPathUnits on Windows,
// kMaxPathBytes and kMaxNameBytes elsewhere): the platform's other part of
// AdmitPath, asked of the path as given and of its full form.
[[nodiscard]] bool PathFitsLimits(const std::string& path);

// Whether the volume that holds the folder of the file at `path` (whose
// full form is `fullPath`) answers a query of its information: the platform's part
// of AdmitPath. It asks about the folder the system will open the file in.
[[nodiscard]] bool FolderVolumeIsReadable(const std::string& path, const std::string& fullPath);

}  // namespace mivo::platform
