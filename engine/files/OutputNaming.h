// How the run names its outputs.
#pragma once

#include <string>
#include <string_view>

namespace mivo {

// True when `path`, without trailing single-byte white space, ends in ".mid"
// in any letter case.
[[nodiscard]] bool HasMidiName(const std::string& path);

// True when a file named `name` found in a dropped folder is listed: a MIDI
// name (HasMidiName) that is not one of the program's own outputs
// (kOutputPrefix). The folder listing and the browser page's drop both ask it.
[[nodiscard]] bool IsListedInFolder(std::string_view name);

// The output path beside the input `path`: <directory>/Mivo_<name>.mid.
[[nodiscard]] std::string MakeOutputPath(const std::string& path);

}  // namespace mivo
