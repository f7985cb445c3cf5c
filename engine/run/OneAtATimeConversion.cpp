// The run one file after another, on the calling thread alone.
//
// The story: each file in turn is prepared (name test, load, scan, rescale),
// then its output written to a temporary beside its name and put in place
// over it, then its block freed, before the next file is opened. Nothing
// else is in flight, so every failure is final, but for one: a file that
// runs out of memory is prepared once more on one thread with everything the
// run kept given back (the lists of earlier files, the heap's free room), so
// that whether a file fits depends on the file and not on what came before
// it. A stop request is looked at before each file and once more just before
// its write begins; a write that has begun is finished and put in place.
//
// It is the whole run with one job, and the rest of a concurrent run that
// gave up at a file its other files in flight may have made fail: from that
// file on, started again from its load.

#include "run/OneAtATimeConversion.h"

#include "run/RunControl.h"

#include <cassert>
#include <system_error>
#include <thread>

namespace mivo {

namespace {

// The last file of a run one file at a time gives its offset lists back while
// its output is written when it is this large: below it, the lists hold too
// few pages for a thread to be worth starting.
constexpr std::int32_t kListsGivenBackAsideFromBytes = 1 << 20;

// The lists of the run's last file given back on a thread of their own while
// the output is written: the pages a large file's lists touched take
// milliseconds to free, which would otherwise follow the write. When no
// thread can be started, or the lists are not to go, they stay until the run
// ends.
class ListsGivenBackAside {
public:
    ListsGivenBackAside(LevelOffsetLists& lists, bool wanted)
    {
        if (!wanted) {
            return;
        }
        try {
            thread_ = std::thread([&lists] { lists.Release(); });
        } catch (const std::system_error&) {
        }
    }
    ListsGivenBackAside(const ListsGivenBackAside&) = delete;
    ListsGivenBackAside& operator=(const ListsGivenBackAside&) = delete;
    ~ListsGivenBackAside()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::thread thread_;
};

}  // namespace

RunEnd RunOneAtATime(std::span<const std::string> paths, std::size_t from, std::size_t threads,
                     OverwriteCheck& overwrites, ProgressCounter& progress)
{
    LevelOffsetLists lists(kListRoom);
    OwnedBlock lastBlock;  // the last file's, for the next to reuse when it is small (OwnedBlock::Allocate)
    for (std::size_t i = from; i < paths.size(); ++i) {
        if (StopRequested()) {
            return RunEnd::Stop(i);
        }
        PreparedFile file;
        file.block = std::move(lastBlock);
        // The file in hand is this one: its read and write move the bar.
        Workspace fileWork{lists, file.block, [] { return StopRequested(); }, false, 1, threads, paths.size() - i - 1,
                           &progress};
        FileState state = PrepareFile(paths[i], fileWork, file);
        if (state == FileState::Failed && RanOutOfMemory(file)) {
            state = PrepareAgainWithNothingKept(paths[i], fileWork, file);
        }
        // The stop is looked at once more just before the write begins.
        if (state == FileState::Ready && StopRequested()) {
            state = FileState::Abandoned;
        }
        if (state == FileState::Ready) {
            const bool lastLargeFile = fileWork.filesAfter == 0 && file.buffer.size >= kListsGivenBackAsideFromBytes;
            const ListsGivenBackAside aside(lists, lastLargeFile);
            state = WriteOutput(file, i, false, overwrites, &progress);
        }
        // Alone, nothing else in flight can have made a step fail.
        assert(state != FileState::Retry);
        // Its bytes are done with, whatever its outcome; the block goes on to
        // the next file.
        lastBlock = std::move(file.block);
        if (state == FileState::Abandoned) {
            return RunEnd::Stop(i);
        }
        if (state != FileState::Written) {
            return RunEnd::FailedAt(i, std::move(file.failure));
        }
        progress.FileFinished();
    }
    return {};
}

}  // namespace mivo
