// The batch run over the dropped-file list.
#pragma once

#include "TextsAndLimits.h"

#include <cstddef>
#include <string>

namespace mivo {

// Converts the listed files in order, stopping at the first failure, and
// returns the text to show: kFinishedText or the failure's text, never
// empty. A platform::FileException passes through after the busy flag has
// been cleared and the pool emptied. DefaultJobCount() files are prepared at
// once, and a large file alone or last in the list is read and walked by
// every usable CPU; the outcome is that of converting them one after another.
// RunControl.h stops a run from another thread and tells how far it came.
[[nodiscard]] MessageText ConvertAll();
// The same with jobs files prepared at once (at most kMaxJobs) and no more
// than jobs threads busy; 1 converts one after another on the calling thread
// alone.
[[nodiscard]] MessageText ConvertAll(std::size_t jobs);

// The files a run prepares at once when nothing else is asked for, the same
// for the window and the command line: kDefaultJobs, or the usable CPUs when
// there are fewer.
[[nodiscard]] std::size_t DefaultJobCount();

}  // namespace mivo
