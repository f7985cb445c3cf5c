// The batch run over the dropped-file list.
#pragma once

#include "TextsAndLimits.h"

#include <cstddef>
#include <string>

namespace mivo {

// Converts the listed files in order, stopping at the first failure, and
// returns the text to show: kFinishedText or the failure's text, never
// empty. A platform::FileException passes through after the busy flag has
// been cleared and the pool emptied. Up to one file per usable CPU is
// converted at once; the outcome is that of converting them one after another.
// RunControl.h stops a run from another thread and tells how far it came.
[[nodiscard]] MessageText ConvertAll();
// The same with at most jobs files at once; 1 converts one after another on
// the calling thread alone.
[[nodiscard]] MessageText ConvertAll(std::size_t jobs);

}  // namespace mivo
