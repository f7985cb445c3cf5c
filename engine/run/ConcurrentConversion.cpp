// The concurrent part of a run: the files in flight between the readers and
// the calling thread, which puts their outputs in place in list order.
//
// The life of one file, in the order its data flows. A reader claims the next
// list position i once the file's least charge fits in the run's one byte
// budget (kInFlightBudgetBytes): the budget is the one bound that holds the
// readers back when the outputs fall behind. The claim frees the blocks of
// the files written since the last claim, which gives their charge back. The
// reader asks which earlier entry touches the file it reads or the old output
// it replaces (FileAccessOrder) and waits until that entry's output has been
// put in place, then loads the file into a block of its own (charged to the
// budget as it is taken), scans and rescales it in files_[i], its position's
// own place, and writes the output at once to a temporary beside its name
// (WriteAhead), so that the readers are the run's writers too: the reader
// opens and locks the old output, carries its permissions over, and ends the
// write (the close that reports late write errors), and the keys of its
// question serve the same-file rule when no earlier entry touched the file.
// It settles file i (Ready, or the state that ends the concurrent part) and
// wakes the calling thread if that waits for file i. The calling thread waits
// for one named file, the one at written_: when it is Ready it asks the
// same-file rule (from the reader's keys, without a system call) and links or
// renames the temporary over the name, and nothing else (or writes the output
// in its turn when it was not written ahead), frees a large block at once
// (its charge given back), and goes on with the next; anything else ends the
// concurrent part at that file: a final failure ends the run there, and a
// Retry (a step the other files in flight may have made fail: no descriptor
// left, no memory, a disk filled by the temporaries written ahead) leaves the
// rest, from that file's load on, to the run one file at a time. A stop ends
// it at the first file not in place, but for the output in its turn whose
// write had begun when the stop came: that one is finished and put in place
// first, as with one job.
//
// One thread works for the run without being the run's: the old output a
// commit replaces, and the temporary's last descriptor, are closed off the
// writer's path by the file class's one closing thread (OldFileCloser,
// platform/posix/File.cpp, woken for a few at a time), which lives as long
// as the process and outlives every run. At most kMostOldFilesClosing old
// files wait there, counted among the descriptors a run holds; a commit that
// finds it full waits for room, and an open that finds no descriptor left
// waits for it to empty.

#include "run/ConcurrentConversion.h"

#include "files/FileTransfer.h"
#include "platform/OwnStackThread.h"
#include "run/RunControl.h"
#include "run/SameFileRules.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace mivo {

namespace {

constexpr std::size_t kNoFile = std::numeric_limits<std::size_t>::max();

// The writer frees the block of a file this large as soon as it is written
// (the free costs little beside such a write); a smaller file's block is freed
// by the next reader that claims a file, off the writer's path.
constexpr std::size_t kWriterFreesFromBytes = std::size_t{1} << 20;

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


// Invariants, everything guarded by mutex_ but order_, which orderMutex_
// guards (a reader holds it from its claim until its question is answered, so
// that files are claimed and asked about in list order; the writer never
// takes it):
// - freedTo_ <= written_ <= next_ <= count: the files before written_ are
//   Written (their blocks freed before freedTo_), the files from next_ on
//   are Unclaimed (not even opened), and file i in between is Preparing or
//   settled, its data in files_[i].
// - A Preparing file is its reader's alone and a Ready one the writer's: each
//   touches its PreparedFile without the lock; a Written one before freedTo_
//   is the reader's that took it to free its block.
// - cutAt_ is the first file whose state ends the concurrent part (Failed,
//   Retry, or Abandoned on a stop request), count while there is none. No
//   file from cutAt_ on is claimed, the reads of files after it are
//   abandoned, and the writer writes no file from it on. It only decreases;
//   readers read it without the lock between read requests.
// - charged_ is the sum of the files' charges, each file's charge its share
//   of kInFlightBudgetBytes until its block is freed; freeable_ is the part of
//   it that written files still hold, to be freed by the next reader that
//   claims. No file is claimed while charged_ - freeable_ + kLeastChargeBytes
//   exceeds the budget, unless nothing else is held.
// - Wake-ups come in batches. The writer sleeps only for the file at written_
//   (writerWaitsFor_), and only the reader that settles that file wakes it.
//   Readers sleep for room or for the write of an earlier entry touching their
//   file (awaitedWrite_); the writer wakes them, right after the write that
//   made it so, once a quarter of the budget is free or freeable, or once
//   written_ reaches awaitedWrite_; whoever moves cutAt_ wakes them.
class FilesInFlight {
public:
    FilesInFlight(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                  OverwriteCheck& overwrites, ProgressCounter& progress)
        : paths_(paths), readers_(readers), threads_(threads), files_(paths.size()), order_(paths),
          overwrites_(overwrites), progress_(progress), cutAt_(paths.size())
    {
    }
    FilesInFlight(const FilesInFlight&) = delete;
    FilesInFlight& operator=(const FilesInFlight&) = delete;

    // The first file is prepared on the calling thread before any reader
    // starts: a run whose first file fails touches no other file and reports
    // it as soon as a run one file at a time does. Then the readers prepare
    // and this thread writes until every output is in place or a file's state
    // ends the concurrent part; the readers are joined before it returns.
    RunEnd Convert()
    {
        ReaderThreads readers(*this);
        if (PrepareFirst() == FileState::Ready) {
            readers.Start(std::min(readers_, paths_.size() - 1));  // no more readers than files left
            if (readers.None()) {
                return RunEnd::RetryFrom(0);  // no thread to be had: the run goes one file at a time
            }
        }
        const auto [at, state] = WriteInOrder();
        readers.Join();
        switch (state) {
        case FileState::Written:
            return {};
        case FileState::Abandoned:
            return RunEnd::Stop(at);
        case FileState::Retry:
            return RunEnd::RetryFrom(at);
        default:
            assert(state == FileState::Failed);
            return RunEnd::FailedAt(at, std::move(files_[at].file.failure));
        }
    }

private:
    // One list position: where its file is, the file, and its charge.
    struct FileInFlight {
        FileState state = FileState::Unclaimed;
        PreparedFile file;
        std::size_t charge = 0;  // its bytes of the budget until its block is freed
    };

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

    // Written files whose blocks a reader took to free: from .. to.
    struct BlocksToFree {
        std::size_t from = 0;
        std::size_t to = 0;
    };

    // A file claimed by a reader, with the last earlier entry that touches the
    // file it reads, and the written files whose blocks it frees.
    struct ClaimedFile {
        std::size_t at = 0;
        std::optional<std::size_t> readWaitsFor;
        bool orderUnknown = false;  // the question could not be answered
        BlocksToFree written;
        EntryKeys keys;  // the keys the answer was found by
    };

    // A reader's thread: claims, prepares and hands over files until no file
    // is left to claim.
    void PrepareInOrder()
    {
        LevelOffsetLists lists(kListRoom);
        for (std::optional<ClaimedFile> claimed = ClaimNext(); claimed; claimed = ClaimNext()) {
            FreeBlocks(claimed->written);
            std::unique_lock lock(mutex_);
            PrepareClaimed(lock, *claimed, lists);
        }
    }

    // Frees the blocks of written files a claim took, without a lock: their
    // charge was given back at the claim, and no one else touches them.
    void FreeBlocks(BlocksToFree written)
    {
        for (std::size_t k = written.from; k < written.to; ++k) {
            files_[k].file = {};
        }
    }

    // Returns the first file's state once it is prepared.
    FileState PrepareFirst()
    {
        LevelOffsetLists lists(kListRoom);  // given back once the file is prepared
        const std::optional<ClaimedFile> first = ClaimNext();  // with no block to free
        std::unique_lock lock(mutex_);
        PrepareClaimed(lock, first.value(), lists);
        return files_[0].state;
    }

    // Claims the next file and asks which earlier entry its read waits for.
    // The question is asked in list order (orderMutex_ holds claims and
    // questions together) but outside mutex_: its status queries of the
    // input and the output's name can wait for the folder's lock behind the
    // writer's rename, and the writer would then wait for mutex_ in turn.
    // The claim takes the blocks of the files written since the last one, to
    // be freed by its reader off the writer's path.
    std::optional<ClaimedFile> ClaimNext()
    {
        const std::lock_guard inOrder(orderMutex_);
        std::optional<std::size_t> i;
        BlocksToFree written;
        {
            std::unique_lock lock(mutex_);
            i = Claim(lock, written);
        }
        if (!i) {
            return std::nullopt;
        }
        ClaimedFile claimed{*i, std::nullopt, false, written, {}};
        try {
            claimed.readWaitsFor = order_.ReadWaitsFor(*i, &claimed.keys);
        } catch (...) {
            claimed.orderUnknown = true;
        }
        return claimed;
    }

    // The writer, on the calling thread: writes the files in list order as they
    // become Ready until the concurrent part ends, and says where it ended: at
    // the end of the list with Written, or at the file whose state ended it.
    std::pair<std::size_t, FileState> WriteInOrder()
    {
        std::unique_lock lock(mutex_);
        while (written_ < paths_.size()) {
            const std::size_t i = written_;
            if (!Settled(files_[i].state)) {
                writerWaitsFor_ = i;
                writerSignal_.wait(lock);
                continue;
            }
            assert(i < next_);
            if (files_[i].state != FileState::Ready) {
                // The first file that ends the concurrent part: no earlier
                // one did, and no file from it on is written.
                CutAt(i);
                return {i, files_[i].state};
            }
            assert(i < cutAt_.load(std::memory_order_relaxed));
            lock.unlock();
            const auto [state, blockFreed] = WriteHeldFile(i);
            lock.lock();
            files_[i].state = state;
            if (state != FileState::Written) {
                CutAt(i);
                return {i, state};
            }
            if (PassWritten(i, blockFreed)) {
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

    // Writes the Ready file i, without the lock: how that ended, and whether
    // its block is freed already.
    std::pair<FileState, bool> WriteHeldFile(std::size_t i)
    {
        PreparedFile& file = files_[i].file;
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
            // A large block is freed at once; a small one by the next reader
            // that claims a file, off the writer's path.
            if (bytes >= kWriterFreesFromBytes) {
                file.block.Free();
                return {state, true};
            }
        }
        return {state, false};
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
        PreparedFile& file = files_[i].file;
        lock.unlock();
        if (state == FileState::Preparing) {
            // No earlier entry touches its input or output: its keys are
            // those its turn will find, and its writer need ask no more.
            if (!claimed.readWaitsFor) {
                file.keys = claimed.keys;
            }
            const Workspace work{lists, file.block, [this, i] { return Abandon(i); }, true, readers_, threads_,
                                 paths_.size() - i - 1, nullptr, [this, i](std::size_t bytes) { ChargeBlock(i, bytes); }};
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
    // is left to claim. A claim takes the written files' blocks to free
    // (`written`), and gives their charge back.
    std::optional<std::size_t> Claim(std::unique_lock<std::mutex>& lock, BlocksToFree& written)
    {
        while (next_ < ClaimLimit() && !RoomToClaim()) {
            ++readersWaiting_;
            readerSignal_.wait(lock);
        }
        if (next_ >= ClaimLimit()) {
            return std::nullopt;
        }
        written = {freedTo_, written_};
        for (std::size_t k = freedTo_; k < written_; ++k) {
            charged_ -= std::exchange(files_[k].charge, 0);
        }
        freedTo_ = written_;
        freeable_ = 0;
        const std::size_t i = next_++;
        CheckPositions();
        assert(files_[i].state == FileState::Unclaimed && files_[i].charge == 0);
        files_[i].state = FileState::Preparing;
        files_[i].charge = kLeastChargeBytes;
        charged_ += kLeastChargeBytes;
        return i;
    }

    // File i's block, of bytes, is taken: charged beyond its least charge.
    void ChargeBlock(std::size_t i, std::size_t bytes)
    {
        if (bytes <= kLeastChargeBytes) {
            return;
        }
        const std::lock_guard lock(mutex_);
        assert(files_[i].state == FileState::Preparing);
        charged_ += bytes - files_[i].charge;
        files_[i].charge = bytes;
    }

    // Waits until every earlier entry that touches the file the claimed one
    // reads is written; Preparing when the file is to be read then.
    FileState AwaitEarlierAccess(std::unique_lock<std::mutex>& lock, const ClaimedFile& claimed)
    {
        if (claimed.orderUnknown) {
            return FileState::Retry;  // the run one file at a time asks nothing of the kind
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
        assert(files_[i].state == FileState::Preparing && Settled(state));
        CheckPositions();
        files_[i].state = state;
        if (state != FileState::Ready && i < cutAt_) {
            CutAt(i);  // a failure, a retry, or a stop before this file's write
        }
        if (writerWaitsFor_ != i) {
            return false;
        }
        writerWaitsFor_ = kNoFile;
        return true;
    }

    // After the write of file i, the one at written_: passes it, gives its
    // charge back if its block is freed already, and says whether the waiting
    // readers are to be woken.
    [[nodiscard]] bool PassWritten(std::size_t i, bool blockFreed)
    {
        assert(i == written_ && files_[i].state == FileState::Written);
        if (blockFreed) {
            charged_ -= std::exchange(files_[i].charge, 0);
        } else {
            freeable_ += files_[i].charge;
        }
        ++written_;
        CheckPositions();
        bool wake = false;
        if (written_ >= awaitedWrite_) {
            awaitedWrite_ = kNoFile;
            wake = true;
        }
        if (charged_ - freeable_ <= kInFlightBudgetBytes - kInFlightBudgetBytes / 4) {
            wake = true;
        }
        if (!wake || readersWaiting_ == 0) {
            return false;
        }
        readersWaiting_ = 0;
        return true;
    }

    // The positions' invariants above the class, with the lock held; a no-op
    // in a release build.
    void CheckPositions() const
    {
        assert(freedTo_ <= written_ && written_ <= next_ && next_ <= files_.size());
        assert(written_ <= cutAt_.load(std::memory_order_relaxed));
        assert(freeable_ <= charged_);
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
    // Whether a file can be claimed: its least charge fits in the budget
    // beside what the files in flight hold (those written giving theirs back
    // at the claim), or nothing else is held.
    [[nodiscard]] bool RoomToClaim() const
    {
        assert(freeable_ <= charged_);
        const std::size_t held = charged_ - freeable_;
        return held == 0 || held + kLeastChargeBytes <= kInFlightBudgetBytes;
    }
    // Whether file i is to be given up: a stop was requested before its write
    // could begin, or an earlier file ends the run. Safe without the lock.
    [[nodiscard]] bool Abandon(std::size_t i) const
    {
        return i >= cutAt_.load(std::memory_order_relaxed) || StopRequested();
    }

    std::span<const std::string> paths_;
    const std::size_t readers_;
    const std::size_t threads_;        // the run's threads, readers included
    std::vector<FileInFlight> files_;  // by list position
    FileAccessOrder order_;            // asked in list order, as files are claimed, under orderMutex_
    OverwriteCheck& overwrites_;       // asked by the writer only
    NamedTemporaryBudget namedAhead_;  // taken by readers, given back by the writer
    ProgressCounter& progress_;        // counted into by the writer only

    std::mutex orderMutex_;  // taken before mutex_, by readers only
    std::mutex mutex_;
    std::condition_variable readerSignal_;  // the writer (or a failure) to the readers
    std::condition_variable writerSignal_;  // a reader to the writer
    std::size_t next_ = 0;                  // the next file to claim
    std::size_t written_ = 0;               // files written so far
    std::size_t freedTo_ = 0;               // files whose blocks are freed or being freed
    std::atomic<std::size_t> cutAt_;        // written under the lock only
    std::size_t charged_ = 0;               // of kInFlightBudgetBytes
    std::size_t freeable_ = 0;              // of charged_, by files written
    std::size_t writerWaitsFor_ = kNoFile;
    std::size_t awaitedWrite_ = kNoFile;  // the least written_ a reader waits for
    std::size_t readersWaiting_ = 0;      // readers gone to sleep since they were last woken
};


}  // namespace

RunEnd ConvertConcurrently(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                           OverwriteCheck& overwrites, ProgressCounter& progress)
{
    assert(readers >= 2 && readers <= kMostReaders);
    std::optional<FilesInFlight> run;
    try {
        run.emplace(paths, readers, threads, overwrites, progress);
    } catch (const std::bad_alloc&) {
        return RunEnd::RetryFrom(0);  // no room for its tables: the whole run goes one file at a time
    }
    return run->Convert();
}

}  // namespace mivo
