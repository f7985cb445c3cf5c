#include "ConversionRun.h"

#include "BatchRun.h"
#include "DroppedFileList.h"
#include "FileTransfer.h"
#include "MidiScan.h"
#include "RunControl.h"
#include "platform/Runtime.h"

namespace mivo {

namespace {

// The offset lists of the calling thread's worker, emptied after each run.
LevelOffsetLists levelOffsets;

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
        levelOffsets.Release();
        ClearStopRequest();
        droppedFileList.ConversionBusy = false;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

}  // namespace

MessageText ConvertAll()
{
    return ConvertAll(platform::UsableCpuCount());
}

MessageText ConvertAll(std::size_t jobs)
{
    MessageText message;
    {
        const RunScope run;
        if (droppedFileList.DroppedFileCount == 0) {
            message = kNoFilesText;
        } else {
            message = RunBatch(droppedFileList.DroppedFiles, droppedFileList.DroppedFileCount, jobs, levelOffsets);
        }
    }
    if (message.empty()) {
        message = kFinishedText;
    }
    return message;
}

}  // namespace mivo
