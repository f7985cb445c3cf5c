// The run loop behind ConvertAll: up to N files converted at once, with an
// outcome that cannot be told from converting them one after another.
#pragma once

#include "MidiScan.h"
#include "TextsAndLimits.h"

#include <cstddef>
#include <string>
#include <vector>

namespace mivo {

// Converts paths[0 .. count-1] with at most jobs workers, the calling thread
// being one of them (jobs 1: it alone, no thread is started). Returns the
// text of the first file in list order that fails, empty when all were
// converted, or rethrows that file's exception. Every file before it has its
// output and no file after it has one; inputs are never written. Each worker
// holds one file at a time; callerLists are the calling thread's lists, the
// other workers get their own.
[[nodiscard]] MessageText RunBatch(const std::vector<std::string>& paths, std::size_t count, std::size_t jobs,
                                   LevelOffsetLists& callerLists);

}  // namespace mivo
