// The steps of one file of a run, shared by its two halves (the concurrent
// part, ConcurrentConversion.h, and the run one file at a time,
// OneAtATimeConversion.h): preparing it (name test, load, scan, rescale, the
// output's name), writing its output, and the one value either half hands
// back when it ends.
//
// A step that fails says whether the failure is final or may have come from
// the other files in flight beside it (descriptors they hold, the memory
// they take, the disk room of their temporaries): such a file is Retry, and
// the run starts it again alone, one file at a time from there on. With
// nothing else in flight every failure is final.
#pragma once

#include "RunProgress.h"
#include "StopAsked.h"
#include "TextsAndLimits.h"
#include "files/FileTransfer.h"
#include "midi/OffsetLists.h"
#include "platform/FixedMemory.h"
#include "run/OutputFlush.h"
#include "run/SameFileRules.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mivo {

// Where one file is on its way from its input to its output.
enum class FileState : std::uint8_t {
    Unclaimed,  // no reader has taken it yet
    Preparing,  // a reader is loading, scanning and rescaling it
    Ready,      // converted in its buffer, to be written
    Failed,     // its failure is the run's outcome unless an earlier file fails
    Retry,      // a step failed in a way the other files in flight may have caused:
                // it is started again, from its load, with nothing else in flight
    Abandoned,  // given up: unprepared on a stop request or when an earlier file ends the run,
                // or its write to a FIFO or device waiting for room ended by a stop
    Written,    // its output is in place
};

[[nodiscard]] inline bool Settled(FileState state)
{
    return state != FileState::Unclaimed && state != FileState::Preparing;
}

// Why a file's step failed. Nothing here allocates when it is recorded, so
// that a failure can be recorded when memory has run out.
struct StepFailure {
    MessageText text;                                 // a failure's text
    FileErrorCause openCause = FileErrorCause::None;  // with it: why the file could not be opened or created
    bool noMemory = false;                            // or: memory ran out
    std::exception_ptr exception;                     // or: the exception a step raised
};

// One file in hand: its converted buffer and its output's name, or why it has
// none.
struct PreparedFile {
    OwnedBlock block;  // the buffer's memory
    GuardedBuffer buffer;
    std::size_t threads = 1;  // the threads its read took, for its write
    std::string outputPath;
    // Its output already written to a temporary beside its name by its
    // reader, to be committed in its turn; null when the write is left to
    // its turn.
    std::unique_ptr<OutputWrite> writtenAhead;
    bool namedAhead = false;  // and that temporary has a name: it counts in the named temporaries' budget
    // Or: its writer's last check of that temporary (the close) failed, the
    // temporary gone; this is its commit's failure, told in its turn.
    std::exception_ptr commitFailure;
    // The keys of its input and output name as its turn finds them, when its
    // preparer had them: the same-file rule then asks the system nothing.
    std::optional<EntryKeys> keys;
    StepFailure failure;
};

// Where a run over a list, or over the rest of one, ended: the one value the
// concurrent part and the run one file at a time hand to the caller.
struct RunEnd {
    enum class How : std::uint8_t {
        AllWritten,  // every output is in place
        Stopped,     // a stop request ended it before file `at` was in place
        Failed,      // file `at` ends the run with `failure`
        Retry,       // the concurrent part gave up at file `at`, whose step the files in flight
                     // may have made fail: the rest goes one file at a time from file `at`
    } how = How::AllWritten;
    std::size_t at = 0;
    StepFailure failure;  // with Failed

    static RunEnd Stop(std::size_t at) { return {How::Stopped, at, {}}; }
    static RunEnd FailedAt(std::size_t at, StepFailure&& failure) { return {How::Failed, at, std::move(failure)}; }
    static RunEnd RetryFrom(std::size_t at) { return {How::Retry, at, {}}; }
};

// Where the run's offset lists take their room: as the files' blocks do, a
// large list is a mapping of its own, and one refused for want of address
// space leaves nothing behind in the heap (FixedMemory.h).
inline constexpr OffsetRoomSource kListRoom{platform::AllocateFixedBlock, platform::FreeFixedBlock};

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
    // Told the bytes of the file's block once the load has taken it.
    std::function<void(std::size_t bytes)> blockTaken = {};
};

// Everything of one file but its write: name test, load, scan, rescale, the
// output's name. Ready, Failed, Abandoned, or with other files in flight
// Retry for a failure they may have caused.
[[nodiscard]] FileState PrepareFile(const std::string& path, const Workspace& work, PreparedFile& file);

// Whether a file failed for want of memory, where a try with nothing else
// held may not: what it ran out of may be the lists and stacks of the threads
// it was spread over, the room the preparer's lists keep from earlier files,
// or what the heap kept of the files in flight before.
[[nodiscard]] bool RanOutOfMemory(const PreparedFile& file);

// The same file prepared again on one thread with nothing of the failed try
// and of earlier files kept: its block, the lists and the heap's free room
// given back first. So whether a file fits depends on the file, not on what
// was converted before it or how: a run that goes on one file at a time after
// memory ran out with other files in flight ends where one job ends.
[[nodiscard]] FileState PrepareAgainWithNothingKept(const std::string& path, Workspace& work, PreparedFile& file);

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

    // `known`: the entry's keys as they are now, when the caller has them.
    [[nodiscard]] bool Refuses(std::size_t i, const std::optional<EntryKeys>& known);
    // Notes every input, before the first output's write begins, unless a
    // stop comes first: false then, and that write is not to begin. The status
    // queries of a long list take seconds on some systems, and a stop in
    // them is as prompt as anywhere else.
    [[nodiscard]] bool NoteInputs();
    // `written`: the file now at the output's name, when the caller knows it.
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
// files in flight Retry for a failure they may have caused. A `watch` is
// told the bytes as they are written, the file being the run's file in hand.
[[nodiscard]] FileState WriteOutput(PreparedFile& file, std::size_t i, bool othersInFlight, OverwriteCheck& overwrites,
                                    ProgressCounter* watch = nullptr);

}  // namespace mivo
