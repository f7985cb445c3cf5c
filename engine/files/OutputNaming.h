// How the run names its outputs.
#pragma once

#include <string>

namespace mivo {

// True when `path`, without trailing single-byte white space, ends in ".mid"
// in any letter case.
[[nodiscard]] bool HasMidiName(const std::string& path);

// The output path beside the input `path`: <directory>/Mivo_<name>.mid.
[[nodiscard]] std::string MakeOutputPath(const std::string& path);

}  // namespace mivo
