// Whole-file transfer between disk and memory, through a pool of fixed
// blocks that is emptied in one call.
#pragma once

#include "TextsAndLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mivo {

// A file's bytes followed by a guard area, in one pool block:
// data[0 .. size-1] is the file, data[size .. size+guard-1] the guard.
struct GuardedBuffer {
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
};

// The pool is the calling thread's own: each worker of a run has one.
// With bytes != 0: allocates a fixed block, remembers it in the next free
// slot (also when the allocation failed) and returns it, or null. With
// bytes == 0: frees every remembered block, last first, and returns null.
// When all slots are taken nothing is allocated and null is returned.
void* PoolBuffer(std::size_t bytes);

// Number of blocks the calling thread's pool remembers now.
[[nodiscard]] std::size_t PoolBlockCount();

struct LoadResult {
    MessageText text;  // empty on success
    GuardedBuffer buffer;
    FileErrorCause openCause = FileErrorCause::None;  // why the open failed, when it did
};

// Reads the file at path whole into a pool block with guard bytes after it,
// which it leaves as they are (the run lays them out for the scan). Throws
// platform::FileException when the open file cannot be measured, read or
// closed.
[[nodiscard]] LoadResult LoadFileWithGuard(const std::string& path, std::int32_t guard);

// Creates or truncates the file at path and writes size bytes from data in
// one request. Throws platform::FileException when the write fails or is
// short, or the close fails, after removing the incomplete output (a
// regular file it created or emptied; a device stays).
[[nodiscard]] MessageText SaveFile(const std::string& path, const std::uint8_t* data, std::int32_t size);

}  // namespace mivo
