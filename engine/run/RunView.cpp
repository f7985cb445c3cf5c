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
