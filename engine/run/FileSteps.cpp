#include "run/FileSteps.h"

#include "files/OutputNaming.h"
#include "midi/ConvertBuffer.h"
#include "platform/File.h"
#include "platform/FixedMemory.h"
#include "run/RunControl.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace mivo {

namespace {

// Failures of an open that tell nothing of the file but of what the process
// holds: other open files, or its own lock on the same file named another way.
bool MayComeFromOthers(FileErrorCause cause)
{
    return cause == FileErrorCause::TooManyOpenFiles || cause == FileErrorCause::SharingViolation ||
           cause == FileErrorCause::LockViolation;
}

// How many threads one large file's read, scan and rescale may use: the run's
// threads shared among the files that can be in flight beside it. A batch of
// many files keeps one thread per file when it has a thread per reader (-j N);
// a file alone, or the last large file of a batch, also takes the threads that
// have no file left to prepare. The files in flight are counted from the list,
// not from the moment, so a file's share never depends on timing; it may
// overlap the share of an earlier file still being prepared, briefly.
std::size_t ThreadsForLargeFile(const Workspace& work)
{
    const std::size_t inFlight = 1 + std::min(work.filesAfter, work.readers - 1);
    return std::max<std::size_t>(1, work.threads / inFlight);
}

std::size_t ScanThreadsFor(std::int32_t size, const Workspace& work)
{
    return size < kConcurrentScanMinBytes ? 1 : ThreadsForLargeFile(work);
}

}  // namespace

FileState PrepareFile(const std::string& path, const Workspace& work, PreparedFile& file)
{
    StepFailure& failure = file.failure;
    try {
        if (!HasMidiName(path)) {
            failure.text = kNotMidiNameText;
            return FileState::Failed;
        }
        LoadResult loaded = LoadFileWithGuard(path, kGuardSize, work.block, work.stopAsked, ThreadsForLargeFile(work), work.watch);
        if (loaded.abandoned) {
            return FileState::Abandoned;
        }
        if (!loaded.text.empty()) {
            const bool mayRetry = loaded.text == kNoMemoryText || MayComeFromOthers(loaded.openCause);
            failure.text = std::move(loaded.text);
            failure.openCause = loaded.openCause;
            return work.othersInFlight && mayRetry ? FileState::Retry : FileState::Failed;
        }
        if (work.blockTaken) {
            work.blockTaken(static_cast<std::size_t>(loaded.buffer.size) + kGuardSize);
        }
        file.buffer = loaded.buffer;
        file.threads = ThreadsForLargeFile(work);
        const std::size_t threads = ScanThreadsFor(file.buffer.size, work);
        // The scan and the rescale of a large file take seconds: they end
        // early when the file is no longer wanted, as the read does.
        failure.text =
            ConvertBuffer(file.buffer.data, file.buffer.size, work.lists, threads, Split::WhenLarge, work.stopAsked);
        if (failure.text == kStoppedText) {
            failure.text.clear();
            return FileState::Abandoned;
        }
        if (!failure.text.empty()) {
            return FileState::Failed;
        }
        file.outputPath = MakeOutputPath(path);
        return FileState::Ready;
    } catch (const std::bad_alloc&) {
        failure.noMemory = true;
        return work.othersInFlight ? FileState::Retry : FileState::Failed;
    } catch (...) {
        failure.exception = std::current_exception();
        return FileState::Failed;
    }
}

bool RanOutOfMemory(const PreparedFile& file)
{
    return file.failure.noMemory || file.failure.text == kNoMemoryText;
}

FileState PrepareAgainWithNothingKept(const std::string& path, Workspace& work, PreparedFile& file)
{
    work.lists.Release();
    file = {};
    platform::ReturnFreedMemory();
    work.threads = 1;
    return PrepareFile(path, work, file);
}

bool OverwriteCheck::Refuses(std::size_t i, const std::optional<EntryKeys>& known)
{
    i += from_;
    if (i < checked_) {
        return false;
    }
    const bool refused = protection_.OutputWouldOverwriteAnInput(i, known ? &*known : nullptr);
    checked_ = i + 1;
    return refused;
}

bool OverwriteCheck::NoteInputs()
{
    return protection_.NoteEveryInput([] { return StopRequested(); });
}

FileState WriteOutput(PreparedFile& file, std::size_t i, bool othersInFlight, OverwriteCheck& overwrites,
                      ProgressCounter* watch)
{
    StepFailure& failure = file.failure;
    try {
        if (!overwrites.NoteInputs()) {
            return FileState::Abandoned;
        }
        if (overwrites.Refuses(i, file.keys)) {
            file.writtenAhead.reset();
            failure.text = kCannotCreateText;
            return FileState::Failed;
        }
        if (file.commitFailure) {
            std::rethrow_exception(std::exchange(file.commitFailure, nullptr));
        }
        FileErrorCause cause = FileErrorCause::None;
        std::optional<platform::FileId> written;  // the file its name then holds, when known
        if (const std::unique_ptr<OutputWrite> ahead = std::move(file.writtenAhead)) {
            written = ahead->TemporaryId();
            failure.text = ahead->Commit(overwrites.Flush(), cause);
        } else {
            // A stop ends a write that waits for a FIFO's reader or a device
            // for ever; a regular output is always finished.
            SaveResult saved = SaveFileUnlessStopped(file.outputPath, file.buffer.data, file.buffer.size,
                                                     overwrites.Flush(), file.threads, [] { return StopRequested(); }, watch);
            if (saved.abandoned) {
                return FileState::Abandoned;
            }
            failure.text = std::move(saved.text);
            cause = saved.openCause;
        }
        if (failure.text.empty()) {
            overwrites.NoteReplaced(i, written);
            return FileState::Written;
        }
        failure.openCause = cause;
        return othersInFlight && MayComeFromOthers(cause) ? FileState::Retry : FileState::Failed;
    } catch (const std::bad_alloc&) {
        failure.noMemory = true;
        return othersInFlight ? FileState::Retry : FileState::Failed;
    } catch (const platform::FileException& error) {
        // The temporaries of the files written ahead take room on the disk
        // that a run one file at a time would have had.
        failure.exception = std::current_exception();
        return othersInFlight && error.Cause() == FileErrorCause::DiskFull ? FileState::Retry : FileState::Failed;
    } catch (...) {
        failure.exception = std::current_exception();
        return FileState::Failed;
    }
}

}  // namespace mivo
