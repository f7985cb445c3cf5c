/*
 * Cuts a large read into adjoining ranges, each filling its own slice of the caller's buffer.
 * Every task records its count or exception in its own RangeRead, and the calling thread merges
 * these once RunTasks has joined the threads.
 */
#include "files/ConcurrentRead.h"

#include "TaskThreads.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace mivo {

namespace {

// The outcome of one range's read, written by its thread only.
struct RangeRead {
    std::size_t from = 0;
    std::size_t bytes = 0;
    std::size_t got = 0;
    std::exception_ptr failure;
};

}  // namespace

std::size_t ReadConcurrently(const platform::File& file, std::uint8_t* into, std::size_t bytes, std::size_t threads,
                             std::uint64_t from)
{
    if (threads < 2 || bytes < kConcurrentReadMinBytes) {
        return file.ReadAt(into, bytes, from);
    }
    // Ranges start at multiples of the alignment: the kernel copies whole
    // pages into a page-aligned buffer.
    const std::size_t units = (bytes + kConcurrentReadAlignBytes - 1) / kConcurrentReadAlignBytes;
    const std::size_t parts = std::min(threads, units);
    std::vector<RangeRead> ranges(parts);
    for (std::size_t part = 0; part < parts; ++part) {
        // Multiplying before dividing spreads the remainder: 160 units in 3 parts start at units
        // 0, 53 and 106. The clamp matters for the last end, where the final unit may be partial.
        const std::size_t start = std::min(bytes, units * part / parts * kConcurrentReadAlignBytes);
        const std::size_t end = std::min(bytes, units * (part + 1) / parts * kConcurrentReadAlignBytes);
        ranges[part] = {start, end - start, 0, nullptr};
    }
    RunTasks(parts, [&](std::size_t part) {
        RangeRead& range = ranges[part];
        // RunTasks forbids throwing tasks, so the exception is kept for the calling thread.
        try {
            range.got = file.ReadAt(into + range.from, range.bytes, from + range.from);
        } catch (...) {
            range.failure = std::current_exception();
        }
    });
    std::size_t read = 0;
    for (const RangeRead& range : ranges) {
        if (range.failure) {
            std::rethrow_exception(range.failure);
        }
    }
    for (const RangeRead& range : ranges) {
        read += range.got;
        // Bytes after a short range lie beyond a gap, so they are not counted.
        if (range.got < range.bytes) {
            break;
        }
    }
    return read;
}

}  // namespace mivo
