#include "../FixedMemory.h"

#include <cstdlib>

namespace mivo::platform {

// The C heap never moves a block, which is all the pool asks of it; large
// blocks come straight from the kernel as untouched pages.
void* AllocateFixedBlock(std::size_t bytes)
{
    return std::malloc(bytes);
}

void FreeFixedBlock(void* block)
{
    std::free(block);
}

}  // namespace mivo::platform
