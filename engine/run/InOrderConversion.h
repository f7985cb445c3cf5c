// The run behind ConvertAll: readers that prepare files in list order and
// write each output to a temporary beside its name, and the calling thread,
// which puts the outputs in place in list order, with an outcome that cannot
// be told from converting them one after another.
#pragma once

#include "RunProgress.h"
#include "run/OutputFlush.h"
#include "run/RunOutcome.h"

#include <cstddef>
#include <span>
#include <string>

namespace mivo {

// Converts paths with jobs readers (clamped to 1 .. kMaxJobs) and the calling
// thread putting their outputs in place; with one reader the calling thread does everything,
// one file after another, and starts no thread. Returns kFinishedText when
// all were converted, kStoppedText when a stop was requested first
// (RunControl.h), or the outcome of the first file in list order that fails:
// its text, its position and its file error if it had one. Every file
// before it has its output and no file after it has one; inputs are never
// written. Nothing the run holds outlives it. threads is how many threads
// the run may keep busy at once (readers included): a large file's read,
// scan and rescale take a share of those its readers leave idle.
// Each output is flushed to the disk before it is put in place as `flush`
// says, and counted into `progress` once it is in place.
//
// With AfterFailure::GoOn a failure does not end the run: the files after it
// are converted as a run of their own, and so on to the end of the list, the
// outcome then being the first failure's, with every failure in list order
// in its `failures`.
[[nodiscard]] RunOutcome ConvertInListOrder(std::span<const std::string> paths, std::size_t jobs, std::size_t threads,
                                            OutputFlush flush, ProgressCounter& progress,
                                            AfterFailure afterFailure = AfterFailure::Stop);

}  // namespace mivo
