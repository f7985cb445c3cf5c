#include "run/ConversionRun.h"

#include "platform/LeftoverTemporaries.h"
#include "platform/PathRules.h"
#include "platform/Runtime.h"
#include "run/InOrderConversion.h"
#include "run/RunControl.h"

#include <algorithm>
#include <new>
#include <set>

namespace mivo {

namespace {

// Ends a run on every way out, a file exception included.
class RunScope {
public:
    RunScope() = default;
    ~RunScope() { ClearStopRequest(); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

// Removes the temporaries killed runs left in the folders the run wrote its
// outputs to (each folder once), those of the inputs it went through. Once
// the run is over its own are all put in place or gone, and another
// running program's are held and stay.
void TidyFoldersWritten(std::span<const std::string> paths) noexcept
{
    try {
        std::set<std::string> tidied;
        for (const std::string& path : paths) {
            std::string folder = path.substr(0, platform::NameStartOf(path));
            if (!tidied.contains(folder)) {
                platform::RemoveLeftoverTemporaries(folder);
                tidied.insert(std::move(folder));
            }
        }
    } catch (...) {
        // No room for the folders' names: they are tidied by a later run.
    }
}

// The inputs whose outputs the run went as far as: all of them, or up to the
// one it failed at; none after a stop, which ends the program at once.
std::span<const std::string> InputsWritten(std::span<const std::string> paths, const RunOutcome& outcome)
{
    if (outcome.text == kStoppedText) {
        return {};
    }
    // A run that went on past its failures went through the whole list.
    if (!outcome.failures.empty()) {
        return paths;
    }
    return outcome.failedIndex ? paths.first(*outcome.failedIndex + 1) : paths;
}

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
        RunOutcome outcome = ConvertInListOrder(paths, options.jobs.files, options.jobs.threads, options.flush, counted,
                                                options.afterFailure);
        TidyFoldersWritten(InputsWritten(paths, outcome));
        return outcome;
    } catch (const std::bad_alloc&) {
        // Whatever ran out outside a file's own steps, which report it
        // themselves.
        return {MessageText(kNoMemoryText), std::nullopt, std::nullopt};
    }
}

}  // namespace mivo
