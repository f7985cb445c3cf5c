// The run loop behind ConvertAll: readers that prepare files in list order and
// one writer that writes them in list order, with an outcome that cannot be
// told from converting them one after another.
#pragma once

#include "run/RunOutcome.h"

#include <cstddef>
#include <span>
#include <string>

namespace mivo {

// Converts paths with jobs readers (clamped to 1 .. kMaxJobs) and the calling
// thread as the writer; with one reader the calling thread does everything,
// one file after another, and starts no thread. Returns kFinishedText when
// all were converted, kStoppedText when a stop was requested first
// (RunControl.h), or the outcome of the first file in list order that fails:
// its text, its position and its exception if it threw one. Every file
// before it has its output and no file after it has one; inputs are never
// written. Nothing the run holds outlives it. threads is how many threads
// the run may keep busy at once (readers included): a large file's read,
// scan and rescale take a share of those its readers leave idle.
[[nodiscard]] RunOutcome RunBatch(std::span<const std::string> paths, std::size_t jobs, std::size_t threads);

}  // namespace mivo
