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

std::optional<std::size_t> RowToShowAfterRun(std::size_t listedRows)
{
    const std::optional<std::size_t> failed = LastFailedIndex();
    if (!failed || *failed >= listedRows) {
        return std::nullopt;
    }
    return failed;
}

}  // namespace mivo
