// The conversion run: a list of paths in, its outcome out.
#pragma once

#include "RunProgress.h"
#include "TextsAndLimits.h"
#include "run/OutputFlush.h"
#include "run/RunOutcome.h"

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

// How a run goes: what the window and the command line choose.
struct RunOptions {
    RunJobs jobs = RunJobs::Default();
    // Whether each output is flushed to the disk before it is put in place
    // (OutputFlush.h).
    OutputFlush flush = OutputFlush::None;
    // Counted into as the outputs are put in place, when given (the window
    // polls it from its own thread).
    ProgressCounter* progress = nullptr;
    // Whether a failing file ends the run (the program's way) or the files
    // after it are converted too (RunOutcome::failures then lists them all).
    AfterFailure afterFailure = AfterFailure::Stop;
};

// Converts `paths` in order, stopping at the first failure (or with
// AfterFailure::GoOn going on past each), with the outcome of converting
// them one after another. No paths gives kNoFilesText. The
// stop request of RunControl.h is cleared when it returns. The window and
// mivo-convert both run through it, with lists of their own.
[[nodiscard]] RunOutcome ConvertAll(std::span<const std::string> paths, const RunOptions& options = {});

}  // namespace mivo
