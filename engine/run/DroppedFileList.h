// The shared record of dropped paths, read by ConvertAll: the program's
// older face over ConvertPaths, kept for the tests that fill it. The window
// and mivo-convert keep their own lists and hand them to ConvertPaths.
#pragma once

#include "TextsAndLimits.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mivo {

struct DroppedFileList {
    // Paths as bytes in the file-name encoding; only the first
    // DroppedFileCount slots are valid. Up to kDroppedFileSlots slots, made
    // as drops need them rather than all at start-up: the process pays for
    // no slot before its first drop.
    std::vector<std::string> DroppedFiles;
    std::size_t DroppedFileCount = 0;
    // Set while ConvertAll runs, so that no drop changes the list under it;
    // the run may be on another thread than the drops.
    std::atomic<bool> ConversionBusy = false;
};

// The one list of the program, living as long as the process.
extern DroppedFileList droppedFileList;

enum class DropOutcome {
    Accepted,     // the list now holds exactly the dropped paths
    IgnoredBusy,  // a run is in progress; the list is unchanged
    TooMany,      // more paths than slots; the list is now empty
};

// Replaces the list with `count` paths, `pathAt(i)` giving the i-th in drop
// order. Refuses while a run is busy, and empties the list when the paths
// are too many by the expansion's rule (TooManyToList in DroppedPaths.h; the
// caller shows kTooManyFilesText).
[[nodiscard]] DropOutcome ReplaceDroppedFiles(std::size_t count,
                                              const std::function<std::string(std::size_t)>& pathAt);

}  // namespace mivo
