// Fixed (non-moving) memory blocks for the buffer pool.
#pragma once

#include <cstddef>

namespace mivo::platform {

// A block of bytes that never moves, or null when it cannot be had.
[[nodiscard]] void* AllocateFixedBlock(std::size_t bytes);
void FreeFixedBlock(void* block);

// Gives the free room the heap keeps back to the system, so that what is
// allocated next finds the address space that nothing holds.
void ReturnFreedMemory();

}  // namespace mivo::platform
