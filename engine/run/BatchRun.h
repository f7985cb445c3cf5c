// The run loop behind ConvertAll: readers that prepare files in list order and
// one writer that writes them in list order, with an outcome that cannot be
// told from converting them one after another.
#pragma once

#include "TextsAndLimits.h"

#include <cstddef>
#include <string>
#include <vector>

namespace mivo {

// Converts paths[0 .. count-1] with jobs readers (clamped to 1 .. kMaxJobs)
// and the calling thread as the writer; with one reader the calling thread
// does everything, one file after another, and starts no thread. Returns the
// text of the first file in list order that fails, empty when all were
// converted, kStoppedText when a stop was requested first (RunControl.h), or
// rethrows that file's exception. Every file before it has its output and no
// file after it has one; inputs are never written. Nothing the run holds
// outlives it. threads is how many threads the run may keep busy at once
// (readers included): a large file's read, scan and rescale take a share of
// those its readers leave idle.
[[nodiscard]] MessageText RunBatch(const std::vector<std::string>& paths, std::size_t count, std::size_t jobs,
                                   std::size_t threads);

}  // namespace mivo
