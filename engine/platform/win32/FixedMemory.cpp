#include "platform/FixedMemory.h"

#include <windows.h>

namespace mivo::platform {

// GMEM_FIXED memory never moves, and its handle is the block's address; but
// the heap puts a large block a header past its pages' start, and a read
// into such a block is copied slower than into one at a page boundary. Large
// blocks are therefore whole pages of their own from VirtualAlloc, which
// never move either and are committed but untouched until written.
void* AllocateFixedBlock(std::size_t bytes)
{
    if (bytes < kPageAlignedBlockMinBytes) {
        return ::GlobalAlloc(GMEM_FIXED, bytes);
    }
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// A VirtualAlloc block starts its allocation; a heap block never does (the
// heap's own header, or a large block's, lies in front of it).
void FreeFixedBlock(void* block, std::size_t /*bytes*/)
{
    if (block == nullptr) {
        return;
    }
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(block, &region, sizeof region) == sizeof region && region.AllocationBase == block) {
        ::VirtualFree(block, 0, MEM_RELEASE);
    } else {
        ::GlobalFree(block);
    }
}

// Large blocks go back to the system as they are freed, and the heap
// releases its free room itself.
void ReturnFreedMemory() {}

}  // namespace mivo::platform
