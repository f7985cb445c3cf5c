// The path limits of a POSIX system, its own, so that every path it opens is
// accepted. A path, or its full form, this long or longer is refused before
// it is opened.
#pragma once

#include <climits>
#include <cstddef>

namespace mivo {

// PATH_MAX, in bytes with the closing NUL, as the system counts it.
inline constexpr std::size_t kMaxPathBytes = PATH_MAX;
// NAME_MAX: no folder or file name in a path may be longer, in bytes.
inline constexpr std::size_t kMaxNameBytes = NAME_MAX;

}  // namespace mivo
