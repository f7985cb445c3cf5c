// The run one file after another on the calling thread alone: the whole run
// with one job, and the rest of a concurrent run from the file it gave up at.
// Its story is told at the top of OneAtATimeConversion.cpp.
#pragma once

#include "RunProgress.h"
#include "run/FileSteps.h"

#include <cstddef>
#include <span>
#include <string>

namespace mivo {

// Converts the files of paths from `from` on, a large file's steps spread
// over up to `threads` threads; never Retry.
[[nodiscard]] RunEnd RunOneAtATime(std::span<const std::string> paths, std::size_t from, std::size_t threads,
                                   OverwriteCheck& overwrites, ProgressCounter& progress);

}  // namespace mivo
