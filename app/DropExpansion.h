// The one way from the paths a drop (or the command line) hands the program
// to the paths the list takes.
#pragma once

#include <string>
#include <vector>

namespace mivo::app {

// The paths the dropped ones contribute to the list, in drop order: a file as
// it is, a folder as the MIDI files of its tree (DroppedPaths.h). Runs off the
// UI thread (it may have a large folder tree to list), so it touches nothing
// shared with the window.
[[nodiscard]] std::vector<std::string> ExpandDrop(const std::vector<std::string>& dropped);

}  // namespace mivo::app
