// Rules a path must meet before the program opens it, and the one place that
// knows the path separator of the platform.
#pragma once

#include <optional>
#include <string>

namespace mivo::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
// A backslash is an ordinary file-name character on POSIX systems.
inline constexpr char kPathSeparator = '/';
#endif

// The absolute, lexically normalised form of path ("." and ".." resolved,
// repeated separators collapsed), or nothing when it cannot be formed.
[[nodiscard]] std::optional<std::string> FullPathOf(const std::string& path);

// The full form of path if the program may open it: the path and its full
// form are shorter than the path limit and the volume holding it can be
// queried. Nothing otherwise.
[[nodiscard]] std::optional<std::string> AdmitPath(const std::string& path);

}  // namespace mivo::platform
