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

// The bytes the files in flight may hold at once. Each file is charged from
// its claim until its block is freed: its block's bytes once the block is
// taken, and kLeastChargeBytes at least, for what a file in flight holds
// beside its block (its name, its temporary, the lists of its reader). So a
// batch of small files has at most kMostReaders files in flight, enough for
// the readers never to wait for the writer, and a batch of large files a few.
inline constexpr std::size_t kInFlightBudgetBytes = std::size_t{64} << 20;
inline constexpr std::size_t kLeastChargeBytes = std::size_t{1} << 20;
// A run has no more readers than files can be in flight.
inline constexpr std::size_t kMostReaders = kInFlightBudgetBytes / kLeastChargeBytes;

// Converts paths with `readers` readers (2 .. kMostReaders) and the
// calling thread putting their outputs in place, a large file's steps spread
// over a share of `threads`. Ends with every output in place, at a stop, at a
// file whose failure is final, or with Retry at the first file whose step the
// other files in flight may have made fail (or at file 0 when the run finds
// no room for its tables or no thread for a reader): every file before `at`
// is in place and none from it on, and nothing the part held is kept.
[[nodiscard]] RunEnd ConvertConcurrently(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                                         OverwriteCheck& overwrites, ProgressCounter& progress);

}  // namespace mivo
