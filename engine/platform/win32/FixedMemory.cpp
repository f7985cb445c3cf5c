#include "../FixedMemory.h"

#include <windows.h>

namespace mivo::platform {

// GMEM_FIXED memory never moves, and its handle is the block's address.
void* AllocateFixedBlock(std::size_t bytes)
{
    return ::GlobalAlloc(GMEM_FIXED, bytes);
}

void FreeFixedBlock(void* block)
{
    if (block != nullptr) {
        ::GlobalFree(block);
    }
}

}  // namespace mivo::platform
