// Stopping a conversion run from outside it: from the window's thread while
// the run works on another, or from a signal handler of the command line.
// Everything here is lock-free, and RequestStop is also async-signal-safe.
#pragma once

#include <cstddef>

namespace mivo {

// Asks the run in progress to stop as an interrupt would: the output being
// written is completed, no other file is written after it, and ConvertAll
// returns kStoppedText (unless an earlier file failed, whose text it returns).
// A request made before a run starts stops it before its first file. The
// request is cleared when ConvertAll returns.
void RequestStop() noexcept;

// Whether a stop has been requested and not yet cleared.
[[nodiscard]] bool StopRequested() noexcept;

// Called by the run when it ends, so that the next run starts afresh.
void ClearStopRequest() noexcept;

}  // namespace mivo
