// The one way from the paths a drop (or the command line) hands the program
// to the paths the list takes.
#pragma once

#include <string>
#include <vector>

namespace mivo::app {

// The paths the dropped ones contribute to the list, in drop order. Runs off
// the UI thread (it may have a large folder tree to list), so it touches
// nothing shared with the window. Today every dropped path is listed as it
// is: a folder stays one item, which the run then refuses by its name.
[[nodiscard]] std::vector<std::string> ExpandDrop(const std::vector<std::string>& dropped);

}  // namespace mivo::app
