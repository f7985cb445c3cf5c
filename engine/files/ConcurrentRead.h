// One large file read by several threads at once, each a range of it.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>

namespace mivo {

// A file from this size up is read by several threads, each a range of it,
// when the read is given more than one; the ranges start at multiples of the
// alignment.
inline constexpr std::size_t kConcurrentReadMinBytes = std::size_t{8} << 20;
inline constexpr std::size_t kConcurrentReadAlignBytes = std::size_t{1} << 16;

// Reads `bytes` bytes from offset `from` of the open `file` into `into`,
// split into up to `threads` ranges of whole kConcurrentReadAlignBytes read
// at once (one request each, from its offset); reads below
// kConcurrentReadMinBytes, and `threads` of 0 or 1, in one request. Returns
// the bytes read from the start without a gap: fewer than asked when the
// file ended early. Throws the first range's platform::FileException, in file order,
// after every range is done.
[[nodiscard]] std::size_t ReadConcurrently(const platform::File& file, std::uint8_t* into, std::size_t bytes,
                                           std::size_t threads, std::uint64_t from = 0);

}  // namespace mivo
