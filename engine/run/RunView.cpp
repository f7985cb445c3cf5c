#include "run/RunView.h"

#include "TextsAndLimits.h"

#include <algorithm>

namespace mivo {

std::string ProgressCountText(RunProgress progress)
{
    // The file in progress counts, so that the count goes with the name the
    // window shows beside it; once every file is written it is the total.
    const std::size_t current = std::min(progress.finished + 1, progress.total);
    return std::to_string(current) + std::string(kProgressCountSeparator) +
           std::to_string(progress.total);
}

BarPosition ProgressBarPosition(RunProgress progress)
{
    if (progress.total == 0) {
        return {0, kProgressBarSteps};
    }
    const std::size_t finished = std::min(progress.finished, progress.total);
    // The part of the file in hand, in steps of the one file; a count read
    // while the next file begins may be ahead of its size for a moment.
    const std::uint64_t stepsPerFile = kProgressBarSteps;
    std::uint64_t inHandSteps = 0;
    if (finished < progress.total && progress.inHandWork > 0) {
        inHandSteps = std::min(progress.inHandDone, progress.inHandWork) * stepsPerFile / progress.inHandWork;
    }
    const std::uint64_t doneSteps = finished * stepsPerFile + inHandSteps;
    return {static_cast<int>(doneSteps * kProgressBarSteps / (progress.total * stepsPerFile)), kProgressBarSteps};
}

std::optional<std::size_t> CurrentFileIndex(RunProgress progress)
{
    if (progress.finished >= progress.total) {
        return std::nullopt;
    }
    return progress.finished;
}

std::optional<std::size_t> RowToShowAfterRun(std::optional<std::size_t> failedIndex, std::size_t listedRows)
{
    if (!failedIndex || *failedIndex >= listedRows) {
        return std::nullopt;
    }
    return failedIndex;
}

}  // namespace mivo
