/*
 * Runs a list of paths through ConvertInListOrder and leaves the program ready for the next run.
 * ConvertPaths works on whatever list it is given; the ConvertAll overloads only choose jobs and
 * flush, then go through ConvertListed, which marks the dropped-file list busy and turns a
 * returned file exception back into a thrown one.
 */
#include "run/ConversionRun.h"

#include "files/FileTransfer.h"
#include "platform/Runtime.h"
#include "run/InOrderConversion.h"
#include "run/DroppedFileList.h"
#include "run/RunControl.h"

#include <algorithm>
#include <new>

namespace mivo {

namespace {

// Ends a run on every way out, a file exception included.
class RunScope {
public:
    RunScope() = default;
    // A stop request left standing would end the next run at its first file.
    ~RunScope()
    {
        PoolBuffer(0);
        ClearStopRequest();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

// The dropped-file list held still while a run converts it.
class BusyScope {
public:
    BusyScope()
    {
        droppedFileList.ConversionBusy = true;
    }
    ~BusyScope() { droppedFileList.ConversionBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

MessageText ConvertListed(RunJobs jobs, OutputFlush flush)
{
    const BusyScope busy;
    // The vector can be longer than the last drop, so the count, not its size, bounds the run.
    const std::span<const std::string> listed(droppedFileList.DroppedFiles.data(), droppedFileList.DroppedFileCount);
    RunOutcome outcome = ConvertPaths(listed, jobs, flush);
    if (outcome.fileException) {
        std::rethrow_exception(outcome.fileException);
    }
    return std::move(outcome.text);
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

RunOutcome ConvertPaths(std::span<const std::string> paths, RunJobs jobs, OutputFlush flush, ProgressCounter* progress)
{
    // Made before the empty-list return, so that a run without paths clears a stop request too.
    const RunScope run;
    // Takes the counts when the caller passes null, so the run can count without testing for it.
    ProgressCounter unwatched;
    ProgressCounter& counted = progress != nullptr ? *progress : unwatched;
    counted.Begin(paths.size());
    if (paths.empty()) {
        return {MessageText(kNoFilesText), std::nullopt, nullptr};
    }
    try {
        return ConvertInListOrder(paths, jobs.files, jobs.threads, flush, counted);
    } catch (const std::bad_alloc&) {
        // Whatever ran out outside a file's own steps, which report it
        // themselves.
        return {MessageText(kNoMemoryText), std::nullopt, nullptr};
    }
}

MessageText ConvertAll()
{
    return ConvertListed(RunJobs::Default(), OutputFlush::None);
}

MessageText ConvertAll(std::size_t jobs)
{
    return ConvertListed(RunJobs::Exactly(jobs), OutputFlush::None);
}

MessageText ConvertAll(RunJobs jobs, OutputFlush flush)
{
    return ConvertListed(jobs, flush);
}

}  // namespace mivo
