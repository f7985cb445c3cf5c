#include "run/InOrderConversion.h"

#include "files/FileTransfer.h"
#include "files/OutputNaming.h"
#include "midi/ConvertBuffer.h"
#include "platform/File.h"
#include "platform/FixedMemory.h"
#include "platform/OwnStackThread.h"
#include "run/RunControl.h"
#include "run/SameFileRules.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace mivo {

namespace {

constexpr std::size_t kNoFile = std::numeric_limits<std::size_t>::max();

// Files in flight past the last one written, at most: enough for the readers
// never to wait for the writer over a batch of small files.
constexpr std::size_t kMostFilesInFlight = 64;
// And bytes of prepared files waiting for the writer: a reader claims no
// further file while this much is waiting, so a batch of large files holds a
// few of them and not kMostFilesInFlight.
constexpr std::size_t kMostBytesWaiting = std::size_t{64} << 20;
// The writer frees the block of a file this large as soon as it is written
// (the free costs little beside such a write); a smaller file's block is freed
// by the reader that next takes its place in the files held, off the writer's
// path.
constexpr std::size_t kWriterFreesFromBytes = std::size_t{1} << 20;
// The last file of a run one file at a time gives its offset lists back while
// its output is written when it is this large: below it, the lists hold too
// few pages for a thread to be worth starting.
constexpr std::int32_t kListsGivenBackAsideFromBytes = 1 << 20;

// Where one file is on its way from its input to its output.
enum class FileState : std::uint8_t {
    Unclaimed,     // no reader has taken it yet
    Preparing,     // a reader is loading, scanning and rescaling it
    Ready,         // converted in its buffer, to be written
    Failed,        // its text or exception is the run's outcome unless an earlier file fails
    RetryPrepare,  // its preparation failed in a way the other files in flight may have
                   // caused: it is prepared again with nothing else in flight
    RetryWrite,    // the same for its write
    Abandoned,     // given up: unprepared on a stop request or when an earlier file ends the run,
                   // or its write to a FIFO or device waiting for room ended by a stop
    Written,       // its output is in place
};

bool Settled(FileState state)
{
    return state != FileState::Unclaimed && state != FileState::Preparing;
}

// One file in hand: its converted buffer and its output's name, or why it has
// none. Nothing here allocates on a failure, so that a reader can record one
// when memory has run out.
struct PreparedFile {
    OwnedBlock block;              // the buffer's memory
    GuardedBuffer buffer;
    std::size_t threads = 1;       // the threads its read took, for its write
    std::string outputPath;
    // Its output already written to a temporary beside its name by its
    // reader, to be committed in its turn; null when the write is left to
    // its turn.
    std::unique_ptr<OutputWrite> writtenAhead;
    bool namedAhead = false;       // and that temporary has a name: it counts in NamedTemporaryBudget
    // Or: its writer's last check of that temporary (the close) failed, the
    // temporary gone; this is its commit's failure, told in its turn.
    std::exception_ptr commitFailure;
    // The keys of its input and output name as its turn finds them, when its
    // preparer had them: the same-file rule then asks the system nothing.
    std::optional<EntryKeys> keys;
    MessageText text;              // a failure's text
    FileErrorCause openCause = FileErrorCause::None;  // with it: why the file could not be opened or created
    bool noMemory = false;         // or: memory ran out
    std::exception_ptr exception;  // or: the exception a step raised

    // Forgets why a step failed, for the step to be tried again.
    void ClearFailure()
    {
        text.clear();
        openCause = FileErrorCause::None;
        noMemory = false;
        exception = nullptr;
    }
};

// Failures of an open that tell nothing of the file but of what the process
// holds: other open files, or its own lock on the same file named another way.
bool MayComeFromOthers(FileErrorCause cause)
{
    return cause == FileErrorCause::TooManyOpenFiles || cause == FileErrorCause::SharingViolation ||
           cause == FileErrorCause::LockViolation;
}

// What the one preparing a file (a reader, or the run in order) brings to it.
struct Workspace {
    LevelOffsetLists& lists;  // the preparer's own, reused from file to file
    OwnedBlock& block;        // where the file's bytes go
    StopAsked stopAsked;      // asked between the read's requests and by the scan and the rescale,
                              // from any of their threads: true once the file is no longer wanted
    bool othersInFlight;      // other files are held beside this one
    std::size_t readers;      // preparers of the run
    std::size_t threads;      // the threads the run may keep busy at once
    std::size_t filesAfter;   // files after this one in the list
    ProgressCounter* watch = nullptr;  // told the read's bytes when this file is the run's file in hand
};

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

// Everything of one file but its write: name test, load, scan, rescale, the
// output's name. With other files in flight, a failure they may have caused is
// RetryPrepare instead of final.
FileState PrepareFile(const std::string& path, const Workspace& work, PreparedFile& file)
{
    try {
        if (!HasMidiName(path)) {
            file.text = kNotMidiNameText;
            return FileState::Failed;
        }
        LoadResult loaded = LoadFileWithGuard(path, kGuardSize, work.block, work.stopAsked, ThreadsForLargeFile(work), work.watch);
        if (loaded.abandoned) {
            return FileState::Abandoned;
        }
        if (!loaded.text.empty()) {
            const bool mayRetry = loaded.text == kNoMemoryText || MayComeFromOthers(loaded.openCause);
            file.text = std::move(loaded.text);
            file.openCause = loaded.openCause;
            return work.othersInFlight && mayRetry ? FileState::RetryPrepare : FileState::Failed;
        }
        file.buffer = loaded.buffer;
        file.threads = ThreadsForLargeFile(work);
        const std::size_t threads = ScanThreadsFor(file.buffer.size, work);
        // The scan and the rescale of a large file take seconds: they end
        // early when the file is no longer wanted, as the read does.
        file.text =
            ConvertBuffer(file.buffer.data, file.buffer.size, work.lists, threads, Split::WhenLarge, work.stopAsked);
        if (file.text == kStoppedText) {
            file.text.clear();
            return FileState::Abandoned;
        }
        if (!file.text.empty()) {
            return FileState::Failed;
        }
        file.outputPath = MakeOutputPath(path);
        return FileState::Ready;
    } catch (const std::bad_alloc&) {
        file.noMemory = true;
        return work.othersInFlight ? FileState::RetryPrepare : FileState::Failed;
    } catch (...) {
        file.exception = std::current_exception();
        return FileState::Failed;
    }
}

// Whether a file failed for want of memory, where a try with nothing else
// held may not: what it ran out of may be the lists and stacks of the threads
// it was spread over, the room the preparer's lists keep from earlier files,
// or what the heap kept of the files in flight before.
bool RanOutOfMemory(const PreparedFile& file)
{
    return file.noMemory || file.text == kNoMemoryText;
}

// The same file prepared again on one thread with nothing of the failed try
// and of earlier files kept: its block, the lists and the heap's free room
// given back first. So whether a file fits depends on the file, not on what
// was converted before it or how: a run that goes on one file at a time after
// memory ran out with other files in flight ends where one job ends.
FileState PrepareAgainWithNothingKept(const std::string& path, Workspace& work, PreparedFile& file)
{
    work.lists.Release();
    file = {};
    platform::ReturnFreedMemory();
    work.threads = 1;
    return PrepareFile(path, work, file);
}

// Asks, once for each file and in list order, whether its output would be
// written over an input; a write tried again after a retry is not asked
// again (it passed, or the run would have stopped there). Tells the rule of
// each output put in place, and how outputs are put there.
//
// It keeps to the whole list: a run that goes on past a failure converts the
// rest as a list of its own, whose file i is the whole list's file from + i
// (StartAt), and an output is still kept off every input of the whole list.
class OverwriteCheck {
public:
    OverwriteCheck(std::span<const std::string> paths, OutputFlush flush) : protection_(paths), flush_(flush) {}

    // The files asked about from now on are those of the list from `from` on.
    void StartAt(std::size_t from) { from_ = from; }

    [[nodiscard]] bool Refuses(std::size_t i, const std::optional<EntryKeys>& known)
    {
        i += from_;
        if (i < checked_) {
            return false;
        }
        const bool refused = protection_.OutputWouldOverwriteAnInput(i, known ? &*known : nullptr);
        checked_ = i + 1;
        return refused;
    }
    // Notes every input, before the first output's write begins, unless a
    // stop comes first: false then, and that write is not to begin. The status
    // queries of a long list take seconds on some systems, and a stop in
    // them is as prompt as anywhere else.
    [[nodiscard]] bool NoteInputs()
    {
        return protection_.NoteEveryInput([] { return StopRequested(); });
    }
    void NoteReplaced(std::size_t i, const std::optional<platform::FileId>& written)
    {
        protection_.NoteOutputReplaced(from_ + i, written);
    }
    [[nodiscard]] bool Flush() const { return flush_ == OutputFlush::BeforeRename; }

private:
    InputProtection protection_;
    const OutputFlush flush_;
    std::size_t from_ = 0;
    std::size_t checked_ = 0;  // the files before it have been asked about
};

// Writes a prepared file's output, file i of the list: Written, Failed,
// Abandoned when a stop ended a write that waited for a reader, or with other
// files in flight RetryWrite for a failure they may have caused. A `watch` is
// told the bytes as they are written, the file being the run's file in hand.
FileState WriteOutput(PreparedFile& file, std::size_t i, bool othersInFlight, OverwriteCheck& overwrites,
                      ProgressCounter* watch = nullptr)
{
    try {
        if (!overwrites.NoteInputs()) {
            return FileState::Abandoned;
        }
        if (overwrites.Refuses(i, file.keys)) {
            file.writtenAhead.reset();
            file.text = kCannotCreateText;
            return FileState::Failed;
        }
        if (file.commitFailure) {
            std::rethrow_exception(std::exchange(file.commitFailure, nullptr));
        }
        FileErrorCause cause = FileErrorCause::None;
        std::optional<platform::FileId> written;  // the file its name then holds, when known
        if (const std::unique_ptr<OutputWrite> ahead = std::move(file.writtenAhead)) {
            written = ahead->TemporaryId();
            file.text = ahead->Commit(overwrites.Flush(), cause);
        } else {
            // A stop ends a write that waits for a FIFO's reader or a device
            // for ever; a regular output is always finished.
            SaveResult saved = SaveFileUnlessStopped(file.outputPath, file.buffer.data, file.buffer.size,
                                                     overwrites.Flush(), file.threads, [] { return StopRequested(); }, watch);
            if (saved.abandoned) {
                return FileState::Abandoned;
            }
            file.text = std::move(saved.text);
            cause = saved.openCause;
        }
        if (file.text.empty()) {
            overwrites.NoteReplaced(i, written);
            return FileState::Written;
        }
        file.openCause = cause;
        return othersInFlight && MayComeFromOthers(cause) ? FileState::RetryWrite : FileState::Failed;
    } catch (const std::bad_alloc&) {
        file.noMemory = true;
        return othersInFlight ? FileState::RetryWrite : FileState::Failed;
    } catch (const platform::FileException& failure) {
        // The temporaries of the files written ahead take room on the disk
        // that a run one file at a time would have had.
        file.exception = std::current_exception();
        return othersInFlight && failure.Cause() == FileErrorCause::DiskFull ? FileState::RetryWrite
                                                                              : FileState::Failed;
    } catch (...) {
        file.exception = std::current_exception();
        return FileState::Failed;
    }
}

// The named temporaries written ahead that a run holds (kMostNamedTemporariesAhead,
// kMostNamedBytesAhead). Readers take room in it and the writer gives it back
// as it puts their outputs in place; a leaf lock of its own, held for the
// count alone.
class NamedTemporaryBudget {
public:
    // Takes room for an output of bytes; false when there is none.
    [[nodiscard]] bool Take(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        if (files_ == kMostNamedTemporariesAhead || bytes > kMostNamedBytesAhead - bytes_) {
            return false;
        }
        ++files_;
        bytes_ += bytes;
        return true;
    }
    void GiveBack(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        --files_;
        bytes_ -= bytes;
    }
    // Whether the run's temporaries have turned out to be named: from then
    // on a reader asks for room before it creates one.
    [[nodiscard]] bool TemporariesNamed() const { return named_.load(std::memory_order_relaxed); }
    void NoteTemporariesNamed() { named_.store(true, std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::size_t files_ = 0;
    std::size_t bytes_ = 0;
    std::atomic<bool> named_ = false;
};

// A reader writes the output of the file it prepared to a temporary beside its
// name at once, so that the run's readers are its writers too and the calling
// thread only puts the outputs in place, in list order. Whatever keeps it
// from that (a device at the name, no descriptor left, a failed write, no
// room in the budget for a named temporary) leaves the write to the file's
// turn, where it happens as in a run one file after another; a temporary
// given up is removed.
void WriteAhead(PreparedFile& file, NamedTemporaryBudget& budget) noexcept
{
    const auto bytes = static_cast<std::size_t>(file.buffer.size);
    bool roomTaken = false;
    try {
        if (budget.TemporariesNamed()) {
            if (!budget.Take(bytes)) {
                return;
            }
            roomTaken = true;
        }
        auto ahead = std::make_unique<OutputWrite>();
        if (!ahead->OpenAhead(file.outputPath)) {
            if (roomTaken) {
                budget.GiveBack(bytes);
            }
            return;
        }
        if (ahead->NamedTemporary() && !roomTaken) {
            budget.NoteTemporariesNamed();
            if (!budget.Take(bytes)) {
                return;  // the temporary goes with ahead
            }
            roomTaken = true;
        } else if (!ahead->NamedTemporary() && roomTaken) {
            budget.GiveBack(bytes);
            roomTaken = false;
        }
        ahead->Write(file.buffer.data, file.buffer.size, file.threads);
        try {
            ahead->EndWriting();
        } catch (const platform::FileException&) {
            // As its commit would have failed: the failure is the file's, in
            // its turn, and not a reason to write it again then.
            file.commitFailure = std::current_exception();
            ahead.reset();
            if (roomTaken) {
                budget.GiveBack(bytes);
            }
            return;
        }
        file.writtenAhead = std::move(ahead);
        file.namedAhead = roomTaken;
    } catch (...) {
        if (roomTaken) {
            budget.GiveBack(bytes);
        }
    }
}

// How a run ended.
struct Outcome {
    enum class End { AllWritten, Failed, Stopped } end = End::AllWritten;
    std::size_t failedAt = 0;  // with Failed: the file's list position
    PreparedFile failure;      // with Failed: its text or exception

    static Outcome Stop() { return {End::Stopped, 0, {}}; }
    static Outcome FailedAt(std::size_t i, PreparedFile&& file) { return {End::Failed, i, std::move(file)}; }
};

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

// The run one file after another on the calling thread, from file `from` on:
// the whole run with one job, and the rest of a run whose concurrent part
// handed over. `prepared` is file `from` already prepared, when only its write
// is to be done again. Nothing else is in flight, so every failure is final.
Outcome RunOneAtATime(std::span<const std::string> paths, std::size_t from, std::optional<PreparedFile> prepared,
                      std::size_t threads, OverwriteCheck& overwrites, ProgressCounter& progress)
{
    LevelOffsetLists lists;
    OwnedBlock lastBlock;  // the last file's, for the next to reuse when it is small (OwnedBlock::Allocate)
    for (std::size_t i = from; i < paths.size(); ++i) {
        if (StopRequested()) {
            return Outcome::Stop();
        }
        PreparedFile file;
        file.block = std::move(lastBlock);
        // The file in hand is this one: its read and write move the bar.
        Workspace fileWork{lists, file.block, [] { return StopRequested(); }, false, 1, threads, paths.size() - i - 1,
                           &progress};
        FileState state = FileState::Ready;
        if (i == from && prepared) {
            file = std::move(*prepared);
        } else {
            state = PrepareFile(paths[i], fileWork, file);
            if (state == FileState::Failed && RanOutOfMemory(file)) {
                state = PrepareAgainWithNothingKept(paths[i], fileWork, file);
            }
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
        // Its bytes are done with, whatever its outcome; the block goes on to
        // the next file.
        lastBlock = std::move(file.block);
        if (state == FileState::Abandoned) {
            return Outcome::Stop();
        }
        if (state != FileState::Written) {
            return Outcome::FailedAt(i, std::move(file));
        }
        progress.FileFinished();
    }
    return {};
}

// Where the concurrent part of a run ended, and what it hands to the run one
// file at a time when that is to go on.
struct ConcurrentEnd {
    enum class How {
        AllWritten,
        Stopped,
        Failed,     // file `at` ends the run with its failure, in `file`
        GoOnAlone,  // the rest, from file `at`, goes one file at a time; `file` is
                    // file `at` prepared when only its write is to be done again
    } how = How::AllWritten;
    std::size_t at = 0;
    std::optional<PreparedFile> file;
};

// The concurrent part of a run: the files in flight between the readers and
// the calling thread, which puts their outputs in place in list order.
//
// The life of one file, in the order its data flows. A reader claims the next
// list position i once there is room (fewer than kMostFilesInFlight files past
// the last one written, and less than kMostBytesWaiting prepared and waiting):
// claiming is the one bound that holds the readers back when the outputs fall
// behind. It asks which earlier entry touches the file it reads
// (FileAccessOrder) and waits until that entry's output has been put in place,
// then takes the place of file i in held_, which frees the block of the earlier
// file held there, loads the file into a block of its own, scans and rescales
// it, and writes the output at once to a temporary beside its name
// (WriteAhead), so that the readers are the run's writers too. It settles file
// i (Ready, or the state that ends the concurrent part) and wakes the calling
// thread if that waits for file i. The calling thread waits for one named file,
// the one at written_: when it is Ready it asks the same-file rule and commits
// the temporary over the name (or writes the output in its turn when it was not
// written ahead), frees a large block at once, and goes on with the next;
// anything else ends the concurrent part at that file, and Convert hands the
// rest to the run one file at a time. A stop ends it at the first file not in
// place, but for the output in its turn whose write had begun when the stop
// came: that one is finished and put in place first, as with one job.
//
// One thread works for the run without being the run's: the old output a
// commit replaces is closed off the writer's path by the file class's one
// closing thread (OldFileCloser, platform/posix/File.cpp), which lives as long
// as the process and outlives every run. At most kMostOldFilesClosing old
// files wait there, counted among the descriptors a run holds; a commit that
// finds it full waits for room, and an open that finds no descriptor left
// waits for it to empty.
//
// Invariants, everything guarded by mutex_ but order_, which orderMutex_
// guards (a reader holds it from its claim until its question is answered, so
// that files are claimed and asked about in list order; the writer never
// takes it):
// - written_ <= next_ <= count and next_ - written_ <= held_.size(): the files
//   before written_ are Written, the files from next_ on are Unclaimed (not
//   even opened), and file i in between is Preparing or settled, its data in
//   HeldFile(i).
// - A Preparing file is its reader's alone and a Ready one the writer's: each
//   touches its PreparedFile without the lock.
// - cutAt_ is the first file whose state ends the concurrent part (Failed,
//   RetryPrepare, RetryWrite, or Abandoned on a stop request), count while
//   there is none. No file from cutAt_ on is claimed, the reads of files after
//   it are abandoned, and the writer writes no file from it on. It only
//   decreases; readers read it without the lock between read requests.
// - pendingBytes_ is the size of the Ready files; no file is claimed while it
//   is kMostBytesWaiting or more.
// - Wake-ups come in batches. The writer sleeps only for the file at written_
//   (writerWaitsFor_), and only the reader that settles that file wakes it.
//   Readers sleep for room or for the write of an earlier entry touching their
//   file (awaitedWrite_); the writer wakes them, right after the write that
//   made it so, once a quarter of kMostFilesInFlight is free again with at
//   most half of kMostBytesWaiting Ready, or once written_ reaches
//   awaitedWrite_; whoever moves cutAt_ wakes them.
class FilesInFlight {
public:
    FilesInFlight(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                  OverwriteCheck& overwrites, ProgressCounter& progress)
        : paths_(paths), readers_(readers), threads_(threads), states_(paths.size(), FileState::Unclaimed),
          held_(std::min(paths.size(), kMostFilesInFlight)), order_(paths), overwrites_(overwrites),
          progress_(progress), cutAt_(paths.size())
    {
    }
    FilesInFlight(const FilesInFlight&) = delete;
    FilesInFlight& operator=(const FilesInFlight&) = delete;

    // The first file is prepared on the calling thread before any reader
    // starts: a run whose first file fails touches no other file and reports
    // it as soon as a run one file at a time does. Then the readers prepare
    // and this thread writes until every output is in place or a file's state
    // ends the concurrent part; the readers are joined before it returns.
    ConcurrentEnd Convert()
    {
        ReaderThreads readers(*this);
        if (PrepareFirst() == FileState::Ready) {
            readers.Start(std::min(readers_, paths_.size() - 1));  // no more readers than files left
            if (readers.None()) {
                return {ConcurrentEnd::How::GoOnAlone, 0, HandOver(0)};
            }
        }
        const auto [at, state] = WriteInOrder();
        readers.Join();
        switch (state) {
        case FileState::Written:
            return {};
        case FileState::Abandoned:
            return {ConcurrentEnd::How::Stopped, at, std::nullopt};
        case FileState::RetryPrepare:
            return {ConcurrentEnd::How::GoOnAlone, at, std::nullopt};
        case FileState::RetryWrite:
            return {ConcurrentEnd::How::GoOnAlone, at, HandOver(at)};
        default:
            return {ConcurrentEnd::How::Failed, at, std::move(HeldFile(at))};
        }
    }

private:
    // The reader threads, joined however the writer's part ends. Their
    // stacks go when they are joined: where memory ran out, the files from
    // there on are converted one after another in the address space a run
    // one file at a time has.
    class ReaderThreads {
    public:
        explicit ReaderThreads(FilesInFlight& run) : run_(run) {}
        ReaderThreads(const ReaderThreads&) = delete;
        ReaderThreads& operator=(const ReaderThreads&) = delete;
        ~ReaderThreads() { Join(); }

        // Starts up to count readers; fewer when the system refuses more threads.
        void Start(std::size_t count)
        {
            try {
                threads_.reserve(count);
                while (threads_.size() < count) {
                    threads_.emplace_back([this] { run_.PrepareInOrder(); });
                }
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
        [[nodiscard]] bool None() const { return threads_.empty(); }

        // Ends the reads and waits for the readers to leave.
        void Join()
        {
            if (threads_.empty()) {
                return;
            }
            run_.EndReads();
            for (platform::OwnStackThread& thread : threads_) {
                thread.Join();
            }
            threads_.clear();
        }

    private:
        FilesInFlight& run_;
        std::vector<platform::OwnStackThread> threads_;
    };

    PreparedFile& HeldFile(std::size_t i) { return held_[i % held_.size()]; }

    // A file claimed by a reader, with the last earlier entry that touches the
    // file it reads.
    struct ClaimedFile {
        std::size_t at = 0;
        std::optional<std::size_t> readWaitsFor;
        bool orderUnknown = false;  // the question could not be answered
        EntryKeys keys;             // the keys the answer was found by
    };

    // A reader's thread: claims, prepares and hands over files until no file
    // is left to claim.
    void PrepareInOrder()
    {
        LevelOffsetLists lists;
        for (std::optional<ClaimedFile> claimed = ClaimNext(); claimed; claimed = ClaimNext()) {
            std::unique_lock lock(mutex_);
            PrepareClaimed(lock, *claimed, lists);
        }
    }

    // Returns the first file's state once it is prepared.
    FileState PrepareFirst()
    {
        LevelOffsetLists lists;  // given back once the file is prepared
        const std::optional<ClaimedFile> first = ClaimNext();
        std::unique_lock lock(mutex_);
        PrepareClaimed(lock, first.value(), lists);
        return states_[0];
    }

    // Claims the next file and asks which earlier entry its read waits for.
    // The question is asked in list order (orderMutex_ holds claims and
    // questions together) but outside mutex_: its status queries of the
    // input and the output's name can wait for the folder's lock behind the
    // writer's rename, and the writer would then wait for mutex_ in turn.
    std::optional<ClaimedFile> ClaimNext()
    {
        const std::lock_guard inOrder(orderMutex_);
        std::optional<std::size_t> i;
        {
            std::unique_lock lock(mutex_);
            i = Claim(lock);
        }
        if (!i) {
            return std::nullopt;
        }
        ClaimedFile claimed{*i, std::nullopt, false, {}};
        try {
            claimed.readWaitsFor = order_.ReadWaitsFor(*i, &claimed.keys);
        } catch (...) {
            claimed.orderUnknown = true;
        }
        return claimed;
    }

    // The prepared file at, its failure forgotten, for its write to be done
    // alone; with no reader left, every other block and temporary goes with
    // this object.
    PreparedFile HandOver(std::size_t at)
    {
        PreparedFile file = std::move(HeldFile(at));
        file.ClearFailure();
        return file;
    }

    // The writer, on the calling thread: writes the files in list order as they
    // become Ready until the concurrent part ends, and says where it ended: at
    // the end of the list with Written, or at the file whose state ended it.
    std::pair<std::size_t, FileState> WriteInOrder()
    {
        std::unique_lock lock(mutex_);
        while (written_ < paths_.size()) {
            const std::size_t i = written_;
            if (!Settled(states_[i])) {
                writerWaitsFor_ = i;
                writerSignal_.wait(lock);
                continue;
            }
            if (states_[i] != FileState::Ready) {
                CutAt(i);
                return {i, states_[i]};
            }
            lock.unlock();
            const auto [state, bytes] = WriteHeldFile(i);
            lock.lock();
            states_[i] = state;
            if (state != FileState::Written) {
                CutAt(i);
                return {i, state};
            }
            if (PassWritten(bytes)) {
                lock.unlock();
                readerSignal_.notify_all();
                lock.lock();
            }
            // A stop that came while that output was put in place ends the run
            // after it, though the next output may be written ahead already: a
            // stop finishes the one output in its turn, and no other.
            if (written_ < paths_.size() && StopRequested()) {
                CutAt(written_);
                return {written_, FileState::Abandoned};
            }
        }
        return {written_, FileState::Written};
    }

    // Writes the Ready file i, without the lock: how that ended, and the
    // bytes the file held.
    std::pair<FileState, std::size_t> WriteHeldFile(std::size_t i)
    {
        PreparedFile& file = HeldFile(i);
        const auto bytes = static_cast<std::size_t>(file.buffer.size);
        // A stop that came once the earlier files were in place ends the run
        // here unless this file's write had begun by then: an output written
        // ahead was begun before the stop (its reader looks at the stop
        // first), and is finished and put in place, as a run one file at a
        // time finishes the output it is writing.
        const bool stoppedBeforeItsWrite = StopRequested() && !file.writtenAhead && !file.commitFailure;
        const FileState state = stoppedBeforeItsWrite ? FileState::Abandoned : WriteOutput(file, i, true, overwrites_);
        if (file.namedAhead && !file.writtenAhead) {
            // Put in place or removed by the write: its room is free again.
            file.namedAhead = false;
            namedAhead_.GiveBack(bytes);
        }
        if (state == FileState::Written) {
            progress_.FileFinished();
            // A large block is freed at once; a small one by the reader that
            // takes its place next, off the writer's path.
            if (bytes >= kWriterFreesFromBytes) {
                file.block.Free();
            }
        }
        return {state, bytes};
    }

    // Ends the concurrent part: no file is claimed any more, reads in progress
    // are abandoned, and waiting readers leave.
    void EndReads()
    {
        const std::lock_guard lock(mutex_);
        CutAt(written_);
    }

    // Prepares the claimed file with the lock held on entry and on return.
    void PrepareClaimed(std::unique_lock<std::mutex>& lock, const ClaimedFile& claimed, LevelOffsetLists& lists)
    {
        const std::size_t i = claimed.at;
        FileState state = AwaitEarlierAccess(lock, claimed);
        PreparedFile& file = HeldFile(i);
        lock.unlock();
        file = {};  // the earlier file held in this place goes, and its block
        if (state == FileState::Preparing) {
            // No earlier entry touches its input or output: its keys are
            // those its turn will find, and its writer needs ask no more.
            if (!claimed.readWaitsFor) {
                file.keys = claimed.keys;
            }
            const Workspace work{lists, file.block, [this, i] { return Abandon(i); }, true, readers_, threads_,
                                 paths_.size() - i - 1};
            state = PrepareFile(paths_[i], work, file);
            if (state == FileState::Ready && !Abandon(i) && InputsNotedFor(i)) {
                WriteAhead(file, namedAhead_);
            }
        }
        lock.lock();
        if (Settle(i, state)) {
            lock.unlock();
            writerSignal_.notify_one();
            lock.lock();
        }
    }

    // Whether the inputs are noted before file i's write begins. The first
    // file is prepared on the calling thread, the writer's, before any reader
    // starts, and the status pass over every input comes before its write
    // here as in a run one file at a time: a stop during the pass leaves that
    // write unbegun, and no file is written. The readers start after it.
    [[nodiscard]] bool InputsNotedFor(std::size_t i) { return i != 0 || overwrites_.NoteInputs(); }

    // Waits for room and claims the next file, or returns nothing when no file
    // is left to claim.
    std::optional<std::size_t> Claim(std::unique_lock<std::mutex>& lock)
    {
        while (next_ < ClaimLimit() && !RoomToClaim()) {
            ++readersWaiting_;
            readerSignal_.wait(lock);
        }
        if (next_ >= ClaimLimit()) {
            return std::nullopt;
        }
        const std::size_t i = next_++;
        states_[i] = FileState::Preparing;
        return i;
    }

    // Waits until every earlier entry that touches the file the claimed one
    // reads is written; Preparing when the file is to be read then.
    FileState AwaitEarlierAccess(std::unique_lock<std::mutex>& lock, const ClaimedFile& claimed)
    {
        if (claimed.orderUnknown) {
            return FileState::RetryPrepare;  // the run one file at a time asks nothing of the kind
        }
        const std::size_t i = claimed.at;
        const std::optional<std::size_t> after = claimed.readWaitsFor;
        while (!Abandon(i) && after && written_ <= *after) {
            awaitedWrite_ = std::min(awaitedWrite_, *after + 1);
            ++readersWaiting_;
            readerSignal_.wait(lock);
        }
        return Abandon(i) ? FileState::Abandoned : FileState::Preparing;
    }

    // A prepared file is handed over, or its failure recorded. Returns whether
    // the writer waits for this file, to be woken once the lock is let go.
    [[nodiscard]] bool Settle(std::size_t i, FileState state)
    {
        states_[i] = state;
        if (state == FileState::Ready) {
            pendingBytes_ += static_cast<std::size_t>(HeldFile(i).buffer.size);
        } else if (i < cutAt_) {
            CutAt(i);  // a failure, a retry, or a stop before this file's write
        }
        if (writerWaitsFor_ != i) {
            return false;
        }
        writerWaitsFor_ = kNoFile;
        return true;
    }

    // After the write of the file at written_, which held bytes: passes it and
    // says whether the waiting readers are to be woken.
    [[nodiscard]] bool PassWritten(std::size_t bytes)
    {
        pendingBytes_ -= bytes;
        ++written_;
        bool wake = false;
        if (written_ >= awaitedWrite_) {
            awaitedWrite_ = kNoFile;
            wake = true;
        }
        const std::size_t room = held_.size() - (next_ - written_);
        if (room >= std::max<std::size_t>(1, held_.size() / 4) && pendingBytes_ <= kMostBytesWaiting / 2) {
            wake = true;
        }
        if (!wake || readersWaiting_ == 0) {
            return false;
        }
        readersWaiting_ = 0;
        return true;
    }

    void CutAt(std::size_t i)
    {
        if (i < cutAt_) {
            cutAt_.store(i, std::memory_order_relaxed);
        }
        readersWaiting_ = 0;
        readerSignal_.notify_all();
    }

    [[nodiscard]] std::size_t ClaimLimit() const
    {
        return std::min(paths_.size(), cutAt_.load(std::memory_order_relaxed));
    }
    [[nodiscard]] bool RoomToClaim() const
    {
        return next_ - written_ < held_.size() && pendingBytes_ < kMostBytesWaiting;
    }
    // Whether file i is to be given up: a stop was requested before its write
    // could begin, or an earlier file ends the run. Safe without the lock.
    [[nodiscard]] bool Abandon(std::size_t i) const
    {
        return i >= cutAt_.load(std::memory_order_relaxed) || StopRequested();
    }

    std::span<const std::string> paths_;
    const std::size_t readers_;
    const std::size_t threads_;       // the run's threads, readers included
    std::vector<FileState> states_;   // by list position
    std::vector<PreparedFile> held_;  // the files in flight: file i at i % size
    FileAccessOrder order_;           // asked in list order, as files are claimed, under orderMutex_
    OverwriteCheck& overwrites_;      // asked by the writer only
    NamedTemporaryBudget namedAhead_;  // taken by readers, given back by the writer
    ProgressCounter& progress_;       // counted into by the writer only

    std::mutex orderMutex_;  // taken before mutex_, by readers only
    std::mutex mutex_;
    std::condition_variable readerSignal_;  // the writer (or a failure) to the readers
    std::condition_variable writerSignal_;  // a reader to the writer
    std::size_t next_ = 0;                  // the next file to claim
    std::size_t written_ = 0;               // files written so far
    std::atomic<std::size_t> cutAt_;        // written under the lock only
    std::size_t pendingBytes_ = 0;
    std::size_t writerWaitsFor_ = kNoFile;
    std::size_t awaitedWrite_ = kNoFile;  // the least written_ a reader waits for
    std::size_t readersWaiting_ = 0;      // readers gone to sleep since they were last woken
};

// The concurrent part, or, when there is no room for its own tables, the
// whole run left to go one file at a time.
ConcurrentEnd ConvertConcurrently(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                                  OverwriteCheck& overwrites, ProgressCounter& progress)
{
    std::optional<FilesInFlight> run;
    try {
        run.emplace(paths, readers, threads, overwrites, progress);
    } catch (const std::bad_alloc&) {
        return {ConcurrentEnd::How::GoOnAlone, 0, std::nullopt};
    }
    return run->Convert();
}

// The run with readers and a writer, then, where it handed over, one file at a
// time: once a file's step has failed in a way the files in flight may have
// caused, the rest of the run goes one file at a time from that step on.
Outcome RunConcurrently(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                        OverwriteCheck& overwrites, ProgressCounter& progress)
{
    ConcurrentEnd end = ConvertConcurrently(paths, readers, threads, overwrites, progress);
    switch (end.how) {
    case ConcurrentEnd::How::AllWritten:
        return {};
    case ConcurrentEnd::How::Stopped:
        return Outcome::Stop();
    case ConcurrentEnd::How::Failed:
        return Outcome::FailedAt(end.at, std::move(*end.file));
    case ConcurrentEnd::How::GoOnAlone:
        break;
    }
    // On one thread as well, as a run of one job goes: what ran out may be
    // memory, and a file spread over threads holds more of it, by a margin
    // that depends on the files before it.
    return RunOneAtATime(paths, end.at, std::move(end.file), 1, overwrites, progress);
}

// The outcome of a run that failed at file `at`. A file error (a full disk, a
// failing read) is handed on as the outcome's own value, its what() the
// English file-error text with the path; anything else a file's steps could
// throw is told by its text, or as a file error of no particular cause.
RunOutcome FailedOutcome(std::size_t at, PreparedFile& failure)
{
    if (!failure.exception) {
        return {failure.noMemory ? MessageText(kNoMemoryText) : std::move(failure.text), at, std::nullopt,
                failure.openCause};
    }
    try {
        std::rethrow_exception(failure.exception);
    } catch (const platform::FileException& error) {
        return {error.what(), at, error};
    } catch (const std::exception& thrown) {
        return {thrown.what(), at, std::nullopt};
    } catch (...) {
        platform::FileException unknown(FileErrorCause::Generic, {});
        return {unknown.what(), at, std::move(unknown)};
    }
}

// The files from `from` on, as a run of their own: what it ended with.
Outcome ConvertRest(std::span<const std::string> paths, std::size_t from, std::size_t jobs, std::size_t threads,
                    OverwriteCheck& overwrites, ProgressCounter& progress)
{
    const std::span<const std::string> rest = paths.subspan(from);
    const std::size_t readers = std::min({std::clamp<std::size_t>(jobs, 1, kMaxJobs), rest.size(), kMostFilesInFlight});
    overwrites.StartAt(from);
    return readers > 1 ? RunConcurrently(rest, readers, threads, overwrites, progress)
                       : RunOneAtATime(rest, 0, std::nullopt, threads, overwrites, progress);
}

FileFailure FailureOf(const RunOutcome& failed)
{
    return {*failed.failedIndex, failed.text, failed.fileError, failed.openCause};
}

}  // namespace

RunOutcome ConvertInListOrder(std::span<const std::string> paths, std::size_t jobs, std::size_t threads, OutputFlush flush,
                              ProgressCounter& progress, AfterFailure afterFailure)
{
    threads = std::clamp<std::size_t>(threads, 1, kMaxJobs);
    OverwriteCheck overwrites(paths, flush);
    // With GoOn: the first failure's outcome, and every failure in list order.
    std::optional<RunOutcome> first;
    std::vector<FileFailure> failures;
    for (std::size_t from = 0; from < paths.size();) {
        Outcome outcome = ConvertRest(paths, from, jobs, threads, overwrites, progress);
        if (outcome.end == Outcome::End::Stopped) {
            RunOutcome stopped{MessageText(kStoppedText), std::nullopt, std::nullopt};
            stopped.failures = std::move(failures);
            return stopped;
        }
        if (outcome.end == Outcome::End::AllWritten) {
            break;
        }
        RunOutcome failed = FailedOutcome(from + outcome.failedAt, outcome.failure);
        if (afterFailure == AfterFailure::Stop) {
            return failed;
        }
        failures.push_back(FailureOf(failed));
        if (!first) {
            first = std::move(failed);
        }
        from += outcome.failedAt + 1;
    }
    if (!first) {
        return {MessageText(kFinishedText), std::nullopt, std::nullopt};
    }
    first->failures = std::move(failures);
    return std::move(*first);
}

}  // namespace mivo
