// Whole-file transfer between disk and memory, each file in a fixed block of
// its own.
#pragma once

#include "RunProgress.h"
#include "TaskThreads.h"
#include "TextsAndLimits.h"
#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace mivo {

// A file's bytes followed by a guard area, in one block:
// data[0 .. size-1] is the file, data[size .. size+guard-1] the guard.
struct GuardedBuffer {
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
};

// The largest block a file's owner reuses for a smaller file: at most this
// much is held beyond what the file needs.
inline constexpr std::size_t kMostBlockBytesReused = std::size_t{4} << 20;

// One fixed block of one file, freed with its owner: every file a run holds
// has its own, as has whoever else loads a file.
class OwnedBlock final {
public:
    OwnedBlock() = default;
    OwnedBlock(OwnedBlock&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
    {
    }
    OwnedBlock& operator=(OwnedBlock&& other) noexcept;
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    ~OwnedBlock() { Free(); }

    // A block of `bytes`, or null when none can be had: the block held when
    // it has room for them and is at most kMostBlockBytesReused (a run one
    // file at a time hands its block from file to file, whose pages are then
    // not asked of the system again for each), else a new one, the block
    // held freed first.
    [[nodiscard]] void* Allocate(std::size_t bytes);
    void Free() noexcept;

private:
    void* block_ = nullptr;
    std::size_t bytes_ = 0;
};

struct LoadResult {
    MessageText text;  // empty on success
    GuardedBuffer buffer;
    FileErrorCause openCause = FileErrorCause::None;  // why the open failed, when it did
    bool abandoned = false;  // the read was given up on request: text and buffer mean nothing
};

// Reads the file at `path` whole into `block` with `guard` bytes after it,
// which it leaves as they are (the run lays them out for the scan), in
// requests of at most kReadChunkBytes (`threads` such requests at once, for a
// large file: ConcurrentRead.h); `stopAsked` is asked before each, and a stop
// gives the read up (the block stays taken). Throws platform::FileException
// when the open file cannot be measured, read or closed. A `watch` is told
// the file's size once measured and the bytes of each request once read, as
// the file in hand of a run.
[[nodiscard]] LoadResult LoadFileWithGuard(const std::string& path, std::int32_t guard, OwnedBlock& block,
                                           const StopAsked& stopAsked, std::size_t threads,
                                           ProgressCounter* watch = nullptr);

// An output from this size up is written by several threads, each a range of
// it, when the write is given more than one.
inline constexpr std::size_t kConcurrentWriteMinBytes = std::size_t{8} << 20;

// An output on its way to its name: opened (the old file at the name locked
// and a temporary beside it created), written, then committed, which puts the
// whole new file in place in one step, or discarded, which leaves the old
// file as it was. Until it is committed nothing under the output's name has
// changed; an output dropped without either is discarded.
class OutputWrite {
public:
    // Opens the output at `path`; kCannotCreateText, with `openCause` saying
    // why, when it cannot be created.
    [[nodiscard]] MessageText Open(const std::string& path, FileErrorCause& openCause);
    // Opens the output at `path` to be written ahead of its turn: the old file
    // is looked at only by Commit. False when it cannot be written so (a
    // device at the name is written in its turn, by Open).
    [[nodiscard]] bool OpenAhead(const std::string& path);
    // Writes the `size` bytes from `data`, in one request, or with `threads`
    // > 1 in that many ranges written at once. Throws platform::FileException when a
    // write fails or is short. A device or FIFO that waits for room is
    // written as File::WriteUnlessStopped does: false when `stopAsked` gave
    // it up (never without it). With a `watch` the bytes go in pieces of
    // kReadChunkBytes per thread, each told to it once written.
    bool Write(const std::uint8_t* data, std::int32_t size, std::size_t threads, const StopAsked& stopAsked = {},
               ProgressCounter* watch = nullptr);
    // Puts the output in place, flushed to the disk first with `flush`. An
    // output opened ahead whose old file may not be replaced is discarded
    // and gives kCannotCreateText, with `openCause` saying why. Throws
    // platform::FileException after discarding it when that fails.
    [[nodiscard]] MessageText Commit(bool flush, FileErrorCause& openCause);
    void Discard() noexcept { file_.Discard(); }
    // Whether what is written so far lies in a temporary with a name of its
    // own, which a kill would leave behind (File::HasNamedTemporary).
    [[nodiscard]] bool NamedTemporary() const { return file_.HasNamedTemporary(); }
    // Ends the writing, by the one that wrote it, so that Commit only puts the
    // output in place (File::EndWriting); throws as Commit would.
    void EndWriting() { file_.EndWriting(); }
    // The file the name will hold once committed, when known (File::TemporaryId).
    [[nodiscard]] std::optional<platform::FileId> TemporaryId() const { return file_.TemporaryId(); }

private:
    platform::File file_;
};

// Creates the file at `path`, or replaces what it holds, with the `size`
// bytes from `data`, written in one request (a large output in ranges by
// `threads` at once) and put in place as a whole (flushed to the disk first
// with `flush`). Throws platform::FileException when the write fails or is
// short, or the output cannot be put in place, after removing what was
// written: the old file at `path` is then as it was. When the file cannot be
// created, `openCause` says why.
[[nodiscard]] MessageText SaveFile(const std::string& path, const std::uint8_t* data, std::int32_t size,
                                   FileErrorCause& openCause, bool flush = false, std::size_t threads = 1);

struct SaveResult {
    MessageText text;  // empty on success, and when abandoned
    FileErrorCause openCause = FileErrorCause::None;  // why the output could not be created, when it could not
    bool abandoned = false;  // the write was given up on request: the output holds what went out
};

// SaveFile for a run that can be stopped: an output that is not a regular
// file (a FIFO nobody reads, a stalled device) may wait for room for ever, and
// once it has taken no byte for a while such a wait is given up when
// `stopAsked` says stop; the output is then closed as it is. A regular
// output is written whole, as by SaveFile. A `watch` is told the bytes as
// they are written (OutputWrite::Write).
[[nodiscard]] SaveResult SaveFileUnlessStopped(const std::string& path, const std::uint8_t* data, std::int32_t size,
                                               bool flush, std::size_t threads, const StopAsked& stopAsked,
                                               ProgressCounter* watch = nullptr);

}  // namespace mivo
