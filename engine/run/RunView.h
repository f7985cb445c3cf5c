// What the window shows of a conversion run, decided without a window: the
// progress line while it works and the row to select once it has stopped.
#pragma once

#include "RunProgress.h"

#include <cstddef>
#include <optional>
#include <string>

namespace mivo {

// "n / N": n the file in progress (the files written so far and the one
// being converted) of the N files in the run.
[[nodiscard]] std::string ProgressCountText(RunProgress progress);

// Where the progress bar stands: `value` of `range` steps, the files written
// and the part of the file in hand read and written, so that the bar moves
// while one large file is converted.
struct BarPosition {
    int value = 0;
    int range = 1;
    bool operator==(const BarPosition&) const = default;
};
inline constexpr int kProgressBarSteps = 1000;
[[nodiscard]] BarPosition ProgressBarPosition(RunProgress progress);

// The list position of the file being converted: the first not yet written,
// or nothing once every file is.
[[nodiscard]] std::optional<std::size_t> CurrentFileIndex(RunProgress progress);

// The row to select after a run: `failedIndex`, the file the run stopped at
// because that file failed (RunOutcome), when the list of `listedRows` rows
// still has that row.
[[nodiscard]] std::optional<std::size_t> RowToShowAfterRun(std::optional<std::size_t> failedIndex,
                                                           std::size_t listedRows);

}  // namespace mivo
