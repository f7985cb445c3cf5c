#include "run/ConversionRun.h"

#include "files/FileTransfer.h"
#include "platform/Runtime.h"
#include "run/BatchRun.h"
#include "run/DroppedFileList.h"
#include "run/RunControl.h"

#include <algorithm>
#include <new>

namespace mivo {

namespace {

// Ends a run on every way out, a file exception included.
class RunScope {
public:
    RunScope()
    {
        droppedFileList.ConversionBusy = true;
        BeginProgress(droppedFileList.DroppedFileCount);
        NoteFailedIndex(std::nullopt);
    }
    ~RunScope()
    {
        PoolBuffer(0);
        ClearStopRequest();
        droppedFileList.ConversionBusy = false;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

}  // namespace

std::size_t DefaultJobCount()
{
    return std::min<std::size_t>(kDefaultJobs, platform::UsableCpuCount());
}

namespace {

MessageText ConvertListed(std::size_t jobs, std::size_t threads)
{
    MessageText message;
    {
        const RunScope run;
        if (droppedFileList.DroppedFileCount == 0) {
            message = kNoFilesText;
        } else {
            try {
                message = RunBatch(droppedFileList.DroppedFiles, droppedFileList.DroppedFileCount, jobs, threads);
            } catch (const std::bad_alloc&) {
                // Whatever ran out outside a file's own steps, which report it
                // themselves.
                message = kNoMemoryText;
            }
        }
    }
    if (message.empty()) {
        message = kFinishedText;
    }
    return message;
}

}  // namespace

MessageText ConvertAll()
{
    // Fewer readers than CPUs keep the writes fast; the CPUs they leave idle
    // go to the large files.
    return ConvertListed(DefaultJobCount(), platform::UsableCpuCount());
}

MessageText ConvertAll(std::size_t jobs)
{
    return ConvertListed(jobs, jobs);
}

}  // namespace mivo
