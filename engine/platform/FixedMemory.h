// Fixed (non-moving) memory blocks: the blocks files are read into.
#pragma once

#include <cstddef>

namespace mivo::platform {

// Blocks of this size or more start at a page boundary: the kernel copies a
// read into such a block markedly faster than into one a few bytes past a
// page start, where the C heap puts large blocks.
inline constexpr std::size_t kPageAlignedBlockMinBytes = std::size_t{1} << 20;

// A block of bytes that never moves, or null when it cannot be had.
[[nodiscard]] void* AllocateFixedBlock(std::size_t bytes);
void FreeFixedBlock(void* block);

}  // namespace mivo::platform
