#include "platform/FixedMemory.h"

#include <sys/mman.h>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIVO_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIVO_SANITIZER_ALLOCATOR 1
#endif

namespace mivo::platform {

namespace {

// Under a sanitizer, whose allocator stands in for the C heap, every block is
// taken from that allocator: it checks each access against the block's ends
// and applies the limits a sanitized run is given in place of an address-space
// limit, and a mapping of our own would escape both.
#ifdef MIVO_SANITIZER_ALLOCATOR
constexpr bool kBlocksFromTheAllocator = true;
#else
constexpr bool kBlocksFromTheAllocator = false;
#endif

bool FromTheHeap(std::size_t bytes)
{
    return kBlocksFromTheAllocator || bytes < kOwnMappingMinBytes;
}

}  // namespace

// The C heap never moves a block, which is all a small block asks. A large
// one is a mapping of its own, asked of the kernel here and not through the
// heap: when the mapping is refused for want of address space, the GNU C
// library would try to grow its heap instead, and then to map a region of its
// own for the heap, which it never gives back. In a run with several threads
// another thread's free can make room between those tries, so such a region
// would hold address space for the rest of the run that a run one file at a
// time still has. A mapping also starts at a page, where the kernel copies a
// read markedly faster than a few bytes past one, where the heap puts a block.
void* AllocateFixedBlock(std::size_t bytes)
{
    if (FromTheHeap(bytes)) {
        return std::malloc(bytes);
    }
    void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

void FreeFixedBlock(void* block, std::size_t bytes)
{
    if (block == nullptr) {
        return;
    }
    if (FromTheHeap(bytes)) {
        std::free(block);
    } else {
        ::munmap(block, bytes);
    }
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
