// Fixed (non-moving) memory blocks: the blocks files are read into, and the
// room of a run's offset lists.
#pragma once

#include <cstddef>

namespace mivo::platform {

// Blocks of this size or more start at a page boundary: the kernel copies a
// read into such a block markedly faster than into one a few bytes past a
// page start, where the C heap puts large blocks.
inline constexpr std::size_t kPageAlignedBlockMinBytes = std::size_t{1} << 20;

// Memory blocks of this size or more (most files' blocks and offset lists)
// are mappings of their own, given back to the system when freed: fixed
// blocks are mapped here, and the C heap is told to map other blocks this
// large too. It would otherwise take them in once such blocks have been freed
// (its threshold grows with them) and keep them behind whatever small block
// comes after: where memory runs out, whether a file fits would depend on
// which files came before it and how many were in flight.
inline constexpr std::size_t kOwnMappingMinBytes = std::size_t{128} << 10;

// A block of bytes that never moves, or null when it cannot be had; freed
// with the size it was taken with.
[[nodiscard]] void* AllocateFixedBlock(std::size_t bytes);
void FreeFixedBlock(void* block, std::size_t bytes);

// Gives the free room the heap keeps back to the system, so that what is
// allocated next finds the address space that nothing holds.
void ReturnFreedMemory();

}  // namespace mivo::platform
