// The paths of a drop (or of mivo-convert's arguments) as the list takes
// them: each dropped folder replaced by the MIDI files in its tree.
#pragma once

#include "TaskThreads.h"
#include "TextsAndLimits.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mivo {

// Whether `count` paths are more than a list takes: the one rule of "too
// many" (kTooManyFilesText), which the expansion applies as it lists.
[[nodiscard]] constexpr bool TooManyToList(std::size_t count)
{
    return count > kMaxDroppedFiles;
}

enum class ExpandOutcome {
    Complete,  // `paths` holds the whole expanded drop
    TooMany,   // the drop expands to more than kMaxDroppedFiles paths
    Stopped,   // `stopRequested` answered true; `paths` holds what was listed
};

struct ExpandResult {
    ExpandOutcome outcome = ExpandOutcome::Complete;
    // The paths in list order. With TooMany it holds kMaxDroppedFiles + 1
    // paths, where the listing stopped.
    std::vector<std::string> paths;
};

// Watching a long listing from outside it. Both are called on the listing's
// own thread and may be empty.
struct ExpandWatch {
    // Asked before each dropped path and each folder entry is looked at;
    // true ends the listing with ExpandOutcome::Stopped.
    StopAsked stopRequested;
    // Told the number of paths listed so far, each time it grows.
    std::function<void(std::size_t)> progress;
};

// Expands the dropped `paths` in drop order, watched by `watch`. A path that is a folder (or a link
// to one) gives the files of its tree whose names end in ".mid" in any letter
// case, leaving out names that begin with kOutputPrefix, the program's own
// outputs: first the folder's files in byte order of their names, then each
// subfolder in the same order, depth first. Links met inside a tree are
// followed to files but never to folders. A folder that cannot be read gives
// its own path, which the run then refuses. Any other path is taken as it is,
// whatever its name, as a drop of files takes it. The listing stops as soon
// as it holds more than kMaxDroppedFiles paths.
[[nodiscard]] ExpandResult ExpandDroppedPaths(const std::vector<std::string>& paths, const ExpandWatch& watch = {});

}  // namespace mivo
