#include "run/RunView.h"

#include "TextsAndLimits.h"

namespace mivo {

std::string ProgressCountText(RunProgress progress)
{
    return std::to_string(progress.finished) + std::string(kProgressCountSeparator) +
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
