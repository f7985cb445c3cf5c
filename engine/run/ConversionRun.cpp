#include "run/ConversionRun.h"

#include "files/FileTransfer.h"
#include "platform/Runtime.h"
#include "run/InOrderConversion.h"
#include "run/RunControl.h"

#include <algorithm>
#include <new>

namespace mivo {

namespace {

// Ends a run on every way out, a file exception included.
class RunScope {
public:
    RunScope() = default;
    ~RunScope()
    {
        PoolBuffer(0);
        ClearStopRequest();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

}  // namespace

std::size_t DefaultJobCount()
{
    return std::min<std::size_t>(kDefaultJobs, platform::UsableCpuCount());
}

RunJobs RunJobs::Default()
{
    return {DefaultJobCount(), platform::UsableCpuCount()};
}

RunOutcome ConvertAll(std::span<const std::string> paths, const RunOptions& options)
{
    const RunScope run;
    ProgressCounter unwatched;
    ProgressCounter& counted = options.progress != nullptr ? *options.progress : unwatched;
    counted.Begin(paths.size());
    if (paths.empty()) {
        return {MessageText(kNoFilesText), std::nullopt, std::nullopt};
    }
    try {
        return ConvertInListOrder(paths, options.jobs.files, options.jobs.threads, options.flush, counted);
    } catch (const std::bad_alloc&) {
        // Whatever ran out outside a file's own steps, which report it
        // themselves.
        return {MessageText(kNoMemoryText), std::nullopt, std::nullopt};
    }
}

}  // namespace mivo
