// The concurrent part of a run: readers that prepare the files of a list and
// write each output ahead to a temporary beside its name, and the calling
// thread, which puts the outputs in place in list order. Its story is told at
// the top of ConcurrentConversion.cpp.
#pragma once

#include "RunProgress.h"
#include "run/FileSteps.h"

#include <cstddef>
#include <span>
#include <string>

namespace mivo {

// Files in flight past the last one written, at most: enough for the readers
// never to wait for the writer over a batch of small files. A run has no
// more readers than this.
inline constexpr std::size_t kMostFilesInFlight = 64;

// Converts paths with `readers` readers (2 .. kMostFilesInFlight) and the
// calling thread putting their outputs in place, a large file's steps spread
// over a share of `threads`. Ends with every output in place, at a stop, at a
// file whose failure is final, or with Retry at the first file whose step the
// other files in flight may have made fail (or at file 0 when the run finds
// no room for its tables or no thread for a reader): every file before `at`
// is in place and none from it on, and nothing the part held is kept.
[[nodiscard]] RunEnd ConvertConcurrently(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                                         OverwriteCheck& overwrites, ProgressCounter& progress);

}  // namespace mivo
