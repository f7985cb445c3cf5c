// Names shared by the tests of output naming and of the run that writes
// under those names.
#pragma once

#include <string>

namespace mivo::test {

// An ideographic space in UTF-8: a character, but not white space.
inline const std::string kIdeographicSpace = "\xE3\x80\x80";

// Input names and the output names the run gives them: "Mivo_" in front, the
// extension in lower case, anything else in the name kept as it is.
struct OutputName {
    std::string input, output;
};
inline const OutputName kOutputNames[] = {
    {"SONG.MID", "Mivo_SONG.mid"},
    {"Mivo_a.mid", "Mivo_Mivo_a.mid"},
    {"ソング.mid", "Mivo_ソング.mid"},
    {"表 示.Mid", "Mivo_表 示.mid"},
#ifndef _WIN32
    {"back\\slash.mid", "Mivo_back\\slash.mid"},  // a backslash is part of the name here
#endif
};

}  // namespace mivo::test
