// The path limit of Windows, its own, so that every path it opens is
// accepted. A path, or its full form, this long or longer is refused before
// it is opened.
#pragma once

#include <cstddef>

namespace mivo {

// MAX_PATH, counted in UTF-16 units: CreateFileA turns its path into UTF-16
// and is limited there, not by the bytes of the code page (a Japanese path
// of 130 characters is 260 bytes in code page 932 and 390 in UTF-8; under
// code page 932 no path has more units than bytes).
inline constexpr std::size_t kMaxPathUnits = 260;

}  // namespace mivo
