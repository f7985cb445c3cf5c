#include "files/FileTransfer.h"

#include "files/ConcurrentRead.h"
#include "TaskThreads.h"

#include "platform/File.h"
#include "platform/FixedMemory.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace mivo {

namespace {

using platform::File;
using platform::FileErrorCause;

MessageText OpenFailureText(FileErrorCause cause)
{
    return MessageText(cause == FileErrorCause::FileNotFound ? kFileNotFoundText : kCannotOpenText);
}

// Reads size bytes into data, a request of at most kReadChunkBytes at a time
// (with several threads, one such request each, at once), until a stop is
// asked. Returns the bytes read; a request that reads short ends the read.
std::size_t ReadInRequests(File& file, std::uint8_t* data, std::size_t size, const StopAsked& stopAsked,
                           std::size_t threads, bool& abandoned, ProgressCounter* watch)
{
    std::size_t got = 0;
    while (got < size) {
        if (stopAsked && stopAsked()) {
            abandoned = true;
            return got;
        }
        const std::size_t asked = std::min(size - got, kReadChunkBytes * threads);
        const std::size_t read =
            threads > 1 ? ReadConcurrently(file, data + got, asked, threads, got) : file.Read(data + got, asked);
        got += read;
        if (watch != nullptr) {
            watch->InHandAdvanced(read);
        }
        if (read < asked) {
            break;
        }
    }
    return got;
}

// Writes bytes from data into the open output in threads ranges at once, each
// one request at its offset, starting at multiples of the read alignment so
// that each range covers whole pages of the block. Throws the first range's
// file exception, in file order, once every range is done.
void WriteConcurrently(const File& file, const std::uint8_t* data, std::size_t bytes, std::size_t threads,
                       std::uint64_t at)
{
    const std::size_t units = (bytes + kConcurrentReadAlignBytes - 1) / kConcurrentReadAlignBytes;
    const std::size_t parts = std::min(threads, units);
    std::vector<std::exception_ptr> failures(parts);
    RunTasks(parts, [&](std::size_t part) {
        const std::size_t from = std::min(bytes, units * part / parts * kConcurrentReadAlignBytes);
        const std::size_t end = std::min(bytes, units * (part + 1) / parts * kConcurrentReadAlignBytes);
        try {
            file.WriteAt(data + from, end - from, at + from);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace

OwnedBlock& OwnedBlock::operator=(OwnedBlock&& other) noexcept
{
    if (this != &other) {
        Free();
        block_ = std::exchange(other.block_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void* OwnedBlock::Allocate(std::size_t bytes)
{
    if (block_ != nullptr && bytes <= bytes_ && bytes_ <= kMostBlockBytesReused) {
        return block_;
    }
    Free();
    block_ = platform::AllocateFixedBlock(bytes);
    bytes_ = block_ == nullptr ? 0 : bytes;
    return block_;
}

void OwnedBlock::Free() noexcept
{
    if (block_ != nullptr) {
        platform::FreeFixedBlock(block_, bytes_);
        block_ = nullptr;
        bytes_ = 0;
    }
}

LoadResult LoadFileWithGuard(const std::string& path, std::int32_t guard, OwnedBlock& block, const StopAsked& stopAsked,
                             std::size_t threads, ProgressCounter* watch)
{
    File file;
    FileErrorCause cause = FileErrorCause::None;
    if (!file.Open(path, File::Mode::ReadExisting, cause)) {
        return {OpenFailureText(cause), {}, cause};
    }
    const std::uint64_t length = file.Length();
    // Sizes are signed 32-bit with room for the guard; a longer file cannot
    // be held, and nothing of it is read.
    if (guard < 0 || length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max() - guard)) {
        file.Close();
        return {MessageText(kNoMemoryText), {}};
    }
    const auto size = static_cast<std::int32_t>(length);
    // An empty file without a guard still gets a block of its own: one of
    // zero bytes may come back null, which would read as no memory.
    const std::size_t blockBytes = std::max<std::size_t>(1, static_cast<std::size_t>(size) + static_cast<std::size_t>(guard));
    auto* data = static_cast<std::uint8_t*>(block.Allocate(blockBytes));
    if (data == nullptr) {
        file.Close();
        return {MessageText(kNoMemoryText), {}};
    }
    if (watch != nullptr) {
        watch->InHandMeasured(static_cast<std::uint64_t>(size));
    }
    bool abandoned = false;
    const std::size_t got = ReadInRequests(file, data, static_cast<std::size_t>(size), stopAsked,
                                           std::max<std::size_t>(threads, 1), abandoned, watch);
    file.Close();
    if (abandoned) {
        return {{}, {}, FileErrorCause::None, true};
    }
    MessageText text = got == static_cast<std::size_t>(size) ? MessageText() : MessageText(kReadErrorText);
    return {std::move(text), {data, size}};
}

MessageText OutputWrite::Open(const std::string& path, FileErrorCause& openCause)
{
    if (!file_.Open(path, File::Mode::ReplaceWhole, openCause)) {
        return MessageText(kCannotCreateText);
    }
    return {};
}

bool OutputWrite::Write(const std::uint8_t* data, std::int32_t size, std::size_t threads, const StopAsked& stopAsked,
                        ProgressCounter* watch)
{
    const auto bytes = static_cast<std::size_t>(size);
    // A device or FIFO takes its bytes in order, in one stream.
    const bool inRanges = threads > 1 && bytes >= kConcurrentWriteMinBytes && !file_.IsStream();
    // Watched, the write goes in pieces of the read's requests, each counted
    // as it is done; unwatched, in one.
    const std::size_t piece = watch == nullptr ? bytes : inRanges ? kReadChunkBytes * threads : kReadChunkBytes;
    std::size_t written = 0;
    do {
        const std::size_t now = std::min(piece, bytes - written);
        if (inRanges) {
            WriteConcurrently(file_, data + written, now, threads, written);
        } else if (!file_.WriteUnlessStopped(data + written, now, stopAsked)) {
            return false;
        }
        written += now;
        if (watch != nullptr) {
            watch->InHandAdvanced(now);
        }
    } while (written < bytes);
    return true;
}

bool OutputWrite::OpenAhead(const std::string& path)
{
    FileErrorCause ignored = FileErrorCause::None;
    return file_.Open(path, File::Mode::ReplaceWholeLater, ignored);
}

MessageText OutputWrite::Commit(bool flush, FileErrorCause& openCause)
{
    openCause = file_.Commit(flush);
    return openCause == FileErrorCause::None ? MessageText() : MessageText(kCannotCreateText);
}

SaveResult SaveFileUnlessStopped(const std::string& path, const std::uint8_t* data, std::int32_t size, bool flush,
                                 std::size_t threads, const StopAsked& stopAsked, ProgressCounter* watch)
{
    SaveResult result;
    OutputWrite output;
    if (MessageText text = output.Open(path, result.openCause); !text.empty()) {
        result.text = std::move(text);
        return result;
    }
    // A failed write leaves the old file at path as it was; the failure is
    // then reported as it is. A write given up on request is discarded in
    // the same way (a device keeps what it took).
    try {
        if (!output.Write(data, size, threads, stopAsked, watch)) {
            output.Discard();
            result.abandoned = true;
            return result;
        }
        // Opened with the old file checked: the commit cannot refuse it.
        result.text = output.Commit(flush, result.openCause);
    } catch (const platform::FileException&) {
        output.Discard();
        throw;
    }
    return result;
}

MessageText SaveFile(const std::string& path, const std::uint8_t* data, std::int32_t size, FileErrorCause& openCause,
                     bool flush, std::size_t threads)
{
    SaveResult result = SaveFileUnlessStopped(path, data, size, flush, threads, {});
    openCause = result.openCause;
    return std::move(result.text);
}

}  // namespace mivo
