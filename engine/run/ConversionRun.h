// The conversion run: a list of paths in, its outcome out.
#pragma once

#include "TextsAndLimits.h"
#include "run/OutputFlush.h"
#include "run/RunOutcome.h"
#include "run/RunProgress.h"

#include <cstddef>
#include <span>
#include <string>

namespace mivo {

// The files a run prepares at once when nothing else is asked for, the same
// for the window and the command line: kDefaultJobs, or the usable CPUs when
// there are fewer.
[[nodiscard]] std::size_t DefaultJobCount();

// How much of the machine a run uses.
struct RunJobs {
    std::size_t files = 1;    // files prepared at once (clamped to 1 .. kMaxJobs)
    std::size_t threads = 1;  // threads kept busy at once, the readers included

    // What the window and the command line use unless told otherwise:
    // DefaultJobCount() files at once, and every usable CPU for a large file
    // alone or last in the list (fewer readers than CPUs keep the writes
    // fast; the CPUs they leave idle go to the large files).
    [[nodiscard]] static RunJobs Default();
    // `jobs` files at once and no more than `jobs` threads busy (-j N); 1
    // converts one file after another on the calling thread alone.
    [[nodiscard]] static RunJobs Exactly(std::size_t jobs) { return {jobs, jobs}; }
};

// Converts `paths` in order, stopping at the first failure, with the outcome
// of converting them one after another, with `jobs` (RunJobs). No paths
// gives kNoFilesText. The stop request of RunControl.h is cleared and the
// pool emptied when it returns. It does not touch the dropped-file list.
// `flush` says whether each output is flushed to the disk before it is put in
// place (OutputFlush.h). The run counts its files into `progress` when one is
// given (the window polls it from its own thread).
[[nodiscard]] RunOutcome ConvertPaths(std::span<const std::string> paths, RunJobs jobs = RunJobs::Default(),
                                      OutputFlush flush = OutputFlush::None, ProgressCounter* progress = nullptr);

// ConvertPaths over the dropped-file list, the program's older face: sets
// the list's busy flag while it runs and returns the text, or rethrows the
// file's platform::FileException after the flag has been cleared. The
// shells call ConvertPaths with lists of their own.
[[nodiscard]] MessageText ConvertAll();
[[nodiscard]] MessageText ConvertAll(std::size_t jobs);
[[nodiscard]] MessageText ConvertAll(RunJobs jobs, OutputFlush flush);

}  // namespace mivo
