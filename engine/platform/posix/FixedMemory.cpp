#include "platform/FixedMemory.h"

#include <unistd.h>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace mivo::platform {

// The C heap never moves a block, which is all a file's block asks. Large
// blocks come straight from the kernel as untouched pages, but the heap puts
// its bookkeeping in front, 16 bytes past a page start, and the kernel copies
// a read into such a block markedly slower: those start at a page instead.
void* AllocateFixedBlock(std::size_t bytes)
{
    if (bytes < kPageAlignedBlockMinBytes) {
        return std::malloc(bytes);
    }
    static const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* block = nullptr;
    return ::posix_memalign(&block, pageBytes, bytes) == 0 ? block : nullptr;
}

// Both kinds of block go back to the C heap.
void FreeFixedBlock(void* block)
{
    std::free(block);
}

// The GNU C library gives back the top of its heap only past a threshold
// that grows with the largest blocks freed, so a heap that held many files
// keeps room that a fresh one would not.
void ReturnFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace mivo::platform
