#include "BatchRun.h"

#include "FileTransfer.h"
#include "OutputNaming.h"
#include "RunControl.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace mivo {

namespace {

constexpr std::size_t kNoFile = std::numeric_limits<std::size_t>::max();

// One file up to its write: converted in its buffer, or failed.
struct Prepared {
    MessageText text;              // a failure's text; empty when ready to write
    std::exception_ptr exception;  // or the exception a step raised
    // The load failed in a way the other files in flight may have caused: a
    // lock on the same file named another way, or the memory they hold.
    bool mayComeFromOthers = false;
    GuardedBuffer buffer;
    std::size_t index = 0;  // in the list
    bool done = false;      // written (or failed to be) by whichever worker had the turn

    [[nodiscard]] bool Failed() const { return !text.empty() || exception != nullptr; }
};

// Everything of one file but its write: name test, load, scan, rescale. The
// buffer stays in the calling thread's pool until Release.
Prepared Prepare(const std::string& path, LevelOffsetLists& lists)
{
    Prepared prepared;
    try {
        if (!HasMidiName(path)) {
            prepared.text = kNotMidiNameText;
            return prepared;
        }
        LoadResult loaded = LoadFileWithGuard(path, kGuardSize);
        if (!loaded.text.empty()) {
            prepared.mayComeFromOthers =
                loaded.openCause == FileErrorCause::SharingViolation || loaded.text == kNoMemoryText;
            prepared.text = std::move(loaded.text);
            return prepared;
        }
        prepared.buffer = loaded.buffer;
        LayOutGuard(prepared.buffer.data, prepared.buffer.size);
        prepared.text = ScanMidi(prepared.buffer.data, prepared.buffer.size, lists);
        if (prepared.text.empty()) {
            RescaleLevels(prepared.buffer.data, lists);
        }
    } catch (const std::bad_alloc&) {
        // The lists' room: the other files in flight may hold the memory.
        prepared.mayComeFromOthers = true;
        prepared.text = kNoMemoryText;
    } catch (...) {
        prepared.exception = std::current_exception();
    }
    return prepared;
}

// Writes a prepared file's output; a failure lands in prepared.
void Write(const std::string& path, Prepared& prepared, InputProtection& protection)
{
    try {
        if (protection.OutputWouldOverwriteAnInput(path)) {
            prepared.text = kCannotCreateText;
            return;
        }
        prepared.text = SaveFile(MakeOutputPath(path), prepared.buffer.data, prepared.buffer.size);
    } catch (...) {
        prepared.exception = std::current_exception();
    }
}

// For each file, the last earlier file that reads or writes the file it
// reads, or kNoFile: it is read only once that one is done, so that it never
// meets that file's lock and sees that file's output as a run in order would.
std::vector<std::size_t> ReadsAfter(const std::vector<std::string>& paths, std::size_t count)
{
    std::vector<std::size_t> after(count, kNoFile);
    FileAccessOrder order(paths);
    for (std::size_t i = 0; i < count; ++i) {
        after[i] = order.ReadWaitsFor(i).value_or(kNoFile);
    }
    return after;
}

class BatchRun {
public:
    BatchRun(const std::vector<std::string>& paths, std::size_t count, std::size_t workers)
        : paths_(paths), count_(count), turnSignals_(workers), ready_(workers, nullptr), stopAt_(count), workers_(workers),
          readsAfter_(workers > 1 ? ReadsAfter(paths, count) : std::vector<std::size_t>(count, kNoFile))
    {
    }

    // One worker: takes the next file in list order until none is left or an
    // earlier one has failed. Writes happen strictly in list order: the
    // worker whose file has the turn writes it, then every following file
    // that is ready, so that the turn never waits for a sleeping worker.
    void Work(LevelOffsetLists& lists)
    {
        for (;;) {
            const std::optional<std::size_t> claimed = Claim();
            if (!claimed) {
                return;
            }
            const std::size_t i = *claimed;
            Prepared prepared = Prepare(paths_[i], lists);
            prepared.index = i;
            const Turn turn = AwaitTurn(prepared);
            if (turn != Turn::Mine) {
                PoolBuffer(0);
                if (turn == Turn::Stop) {
                    return;
                }
                continue;
            }
            // Such a load is tried again at the file's turn, with no other
            // load running and every earlier file done, as in a run in order.
            if (prepared.mayComeFromOthers && workers_ > 1) {
                BeginExclusiveLoad();
                PoolBuffer(0);
                prepared = Prepare(paths_[i], lists);
                prepared.index = i;
            }
            for (Prepared* writing = &prepared; writing != nullptr;) {
                if (!writing->Failed()) {
                    Write(paths_[writing->index], *writing, protection_);
                }
                if (writing == &prepared) {
                    PoolBuffer(0);  // another worker's buffer is freed by its owner
                }
                writing = Finish(*writing);
            }
        }
    }

    // The outcome once every worker has returned.
    MessageText Outcome()
    {
        NoteFailedIndex(stopped_ || stopAt_ >= count_ ? std::nullopt : std::optional<std::size_t>(stopAt_));
        if (stopped_) {
            return MessageText(kStoppedText);
        }
        if (failureException_) {
            std::rethrow_exception(failureException_);
        }
        return failureText_;
    }

private:
    std::optional<std::size_t> Claim()
    {
        std::unique_lock lock(mutex_);
        AwaitRare(lock, [&] { return !exclusive_; });
        // A requested stop lets the files already claimed finish and claims
        // no other.
        if (StopRequested() && next_ < stopAt_) {
            stopAt_ = next_;
            stopped_ = true;
        }
        if (next_ >= stopAt_) {
            return std::nullopt;
        }
        const std::size_t i = next_++;
        const std::size_t after = readsAfter_[i];
        AwaitRare(lock, [&] { return (after == kNoFile || turn_ > after || stopAt_ < i) && !exclusive_; });
        if (stopAt_ < i) {
            return std::nullopt;
        }
        ++loading_;
        return i;
    }

    enum class Turn {
        Mine,            // every earlier file is written: this one is to be written now
        WrittenByOther,  // the worker that had the turn wrote it
        Stop,            // not to be written: the run stops at or before it
    };

    // Waits until every earlier file is written, the file ready meanwhile
    // for the worker with the turn to write. A failure other than a retried
    // load's is final at once: no later file is written from then on, and
    // there is nothing to wait for.
    Turn AwaitTurn(Prepared& prepared)
    {
        const std::size_t i = prepared.index;
        std::unique_lock lock(mutex_);
        --loading_;
        if (exclusive_ && loading_ == 0) {
            NotifyRare();
        }
        if (prepared.Failed() && !prepared.mayComeFromOthers) {
            Fail(i, prepared);
            return Turn::Stop;
        }
        if (turn_ == i) {
            return Turn::Mine;
        }
        Prepared*& parked = ReadySlot(i);
        parked = &prepared;
        TurnSignal(i).wait(lock, [&] { return prepared.done || stopAt_ < i || (turn_ == i && parked == &prepared); });
        if (parked == &prepared) {
            parked = nullptr;
        }
        if (prepared.done) {
            return Turn::WrittenByOther;
        }
        return stopAt_ < i ? Turn::Stop : Turn::Mine;
    }

    void BeginExclusiveLoad()
    {
        std::unique_lock lock(mutex_);
        exclusive_ = true;
        AwaitRare(lock, [&] { return loading_ == 0; });
    }

    // Ends a file's write and passes the turn on; returns the next file when
    // it is ready and may be written by this worker, which then goes on.
    Prepared* Finish(Prepared& prepared)
    {
        const std::lock_guard lock(mutex_);
        if (exclusive_) {
            exclusive_ = false;
            NotifyRare();
        }
        prepared.done = true;
        if (prepared.Failed()) {
            Fail(prepared.index, prepared);
            return nullptr;
        }
        turn_ = prepared.index + 1;
        NoteFileFinished();
        TurnSignal(prepared.index).notify_all();
        NotifyRare();
        Prepared*& next = ReadySlot(turn_);
        // A load to be tried again is its own worker's to do, in its own pool.
        if (next != nullptr && next->index == turn_ && !next->mayComeFromOthers) {
            Prepared* const taken = next;
            next = nullptr;
            return taken;
        }
        TurnSignal(turn_).notify_all();
        return nullptr;
    }

    // Called with the lock held: the earliest failure is the run's, and every
    // waiting worker looks again whether its file is still to be written.
    void Fail(std::size_t i, const Prepared& prepared)
    {
        if (i < stopAt_) {
            stopAt_ = i;
            stopped_ = false;
            failureText_ = prepared.text;
            failureException_ = prepared.exception;
        }
        for (std::condition_variable& signal : turnSignals_) {
            signal.notify_all();
        }
        NotifyRare();
    }

    // Files not yet written lie between turn_ and next_, one per worker, so
    // no two of them share a slot; a written file's worker may still be
    // waking up beside one later file, so a signal wakes all of its (two).
    std::condition_variable& TurnSignal(std::size_t i) { return turnSignals_[i % turnSignals_.size()]; }
    Prepared*& ReadySlot(std::size_t i) { return ready_[i % ready_.size()]; }

    // Waits for what seldom happens (a file read after an earlier one, a load
    // with no other beside it), counted so that nobody is woken for nothing.
    template <typename Condition>
    void AwaitRare(std::unique_lock<std::mutex>& lock, Condition condition)
    {
        ++rareWaiters_;
        rare_.wait(lock, condition);
        --rareWaiters_;
    }

    void NotifyRare()
    {
        if (rareWaiters_ > 0) {
            rare_.notify_all();
        }
    }

    const std::vector<std::string>& paths_;
    const std::size_t count_;
    std::mutex mutex_;
    std::vector<std::condition_variable> turnSignals_;
    std::vector<Prepared*> ready_;  // files ready to be written, waiting for their turn
    std::condition_variable rare_;
    std::size_t rareWaiters_ = 0;
    std::size_t next_ = 0;     // the next file to claim
    std::size_t turn_ = 0;     // the file whose output may be written now
    std::size_t stopAt_;       // the earliest failing file so far, or count_
    std::size_t loading_ = 0;  // workers between claim and the end of a load
    bool exclusive_ = false;   // a file is loaded again with no other load
    bool stopped_ = false;     // stopAt_ comes from a stop request, not a failure
    MessageText failureText_;
    std::exception_ptr failureException_;
    InputProtection protection_;  // asked by whichever worker writes, in list order
    const std::size_t workers_;
    const std::vector<std::size_t> readsAfter_;
};

}  // namespace

MessageText RunBatch(const std::vector<std::string>& paths, std::size_t count, std::size_t jobs,
                     LevelOffsetLists& callerLists)
{
    // The lists of the other workers, grown by the scan to what their files
    // need. Fewer workers when not even that much can be had.
    std::vector<std::unique_ptr<LevelOffsetLists>> workerLists;
    const std::size_t wanted = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(count, 1));
    for (std::size_t w = 1; w < wanted; ++w) {
        std::unique_ptr<LevelOffsetLists> lists(new (std::nothrow) LevelOffsetLists);
        if (!lists) {
            break;
        }
        workerLists.push_back(std::move(lists));
    }
    BatchRun run(paths, count, workerLists.size() + 1);
    std::vector<std::thread> threads;
    for (auto& lists : workerLists) {
        try {
            threads.emplace_back([&run, &lists] {
                run.Work(*lists);
                PoolBuffer(0);
            });
        } catch (const std::system_error&) {
            break;  // no more threads: the ones running and this one go on
        }
    }
    run.Work(callerLists);
    for (std::thread& thread : threads) {
        thread.join();
    }
    return run.Outcome();
}

}  // namespace mivo
