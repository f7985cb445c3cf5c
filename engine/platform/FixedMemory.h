// Fixed (non-moving) memory blocks: the blocks files are read into.
#pragma once

#include <cstddef>

namespace mivo::platform {

// A block of bytes that never moves, or null when it cannot be had.
[[nodiscard]] void* AllocateFixedBlock(std::size_t bytes);
void FreeFixedBlock(void* block);

}  // namespace mivo::platform
