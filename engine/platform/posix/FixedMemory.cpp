#include "platform/FixedMemory.h"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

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

std::size_t PageBytes()
{
    static const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return pageBytes;
}

void* MapBlock(std::size_t bytes)
{
    void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

// Small blocks given back, kept mapped for the next block of as many pages:
// a list per page count, linked through each block's first bytes.
class KeptSmallBlocks {
public:
    // A kept block of `pages` pages, or null when none is kept.
    void* Take(std::size_t pages)
    {
        const std::lock_guard lock(mutex_);
        void* block = kept_[pages];
        if (block != nullptr) {
            kept_[pages] = *static_cast<void**>(block);
            keptBytes_ -= pages * PageBytes();
        }
        return block;
    }

    // Keeps the block while the kept bytes allow; says whether it was kept.
    bool Keep(void* block, std::size_t pages)
    {
        const std::lock_guard lock(mutex_);
        if (keptBytes_ + pages * PageBytes() > kKeptSmallBlocksMaxBytes) {
            return false;
        }
        *static_cast<void**>(block) = kept_[pages];
        kept_[pages] = block;
        keptBytes_ += pages * PageBytes();
        return true;
    }

    // Unmaps every kept block.
    void Empty()
    {
        std::array<void*, kMostPages + 1> kept{};
        {
            const std::lock_guard lock(mutex_);
            kept.swap(kept_);
            keptBytes_ = 0;
        }
        for (std::size_t pages = 1; pages <= kMostPages; ++pages) {
            while (void* block = kept[pages]) {
                kept[pages] = *static_cast<void**>(block);
                ::munmap(block, pages * PageBytes());
            }
        }
    }

private:
    static constexpr std::size_t kMostPages = kOwnMappingMinBytes / 4096;  // pages of 4 KiB or more

    std::mutex mutex_;
    std::array<void*, kMostPages + 1> kept_{};
    std::size_t keptBytes_ = 0;
};

KeptSmallBlocks& Kept()
{
    static KeptSmallBlocks kept;
    return kept;
}

std::size_t PagesFor(std::size_t bytes)
{
    return std::max<std::size_t>(1, (bytes + PageBytes() - 1) / PageBytes());
}

}  // namespace

// Every block (but in a sanitized build) is a mapping of its own, asked of
// the kernel here and not through the C heap. When a large mapping is
// refused for want of address space, the GNU C library would try to grow
// its heap instead, and then to map a region of its own for the heap, which
// it never gives back: in a run with several threads another thread's free
// can make room between those tries, so such a region would hold address
// space for the rest of the run that a run one file at a time still has. A small block in the heap leaves
// room there when freed that the run's own small blocks taken meanwhile
// (names, tables) pin, more of it the more files were in flight: a run that
// went on alone after memory ran out then had less than a run one file at a
// time. Small blocks given back are kept for reuse, so that a batch of tiny
// files does not pay for fresh pages each; when a mapping is refused they are
// all given back first. A mapping also starts at a page, where the kernel
// copies a read markedly faster than a few bytes past one.
void* AllocateFixedBlock(std::size_t bytes)
{
    if (kBlocksFromTheAllocator) {
        return std::malloc(bytes);
    }
    const bool small = bytes < kOwnMappingMinBytes;
    const std::size_t pages = PagesFor(bytes);
    if (small) {
        if (void* kept = Kept().Take(pages)) {
            return kept;
        }
        bytes = pages * PageBytes();
    }
    if (void* mapped = MapBlock(bytes)) {
        return mapped;
    }
    Kept().Empty();
    return MapBlock(bytes);
}

void FreeFixedBlock(void* block, std::size_t bytes)
{
    if (block == nullptr) {
        return;
    }
    if (kBlocksFromTheAllocator) {
        std::free(block);
        return;
    }
    if (bytes >= kOwnMappingMinBytes) {
        ::munmap(block, bytes);
        return;
    }
    const std::size_t pages = PagesFor(bytes);
    if (!Kept().Keep(block, pages)) {
        ::munmap(block, pages * PageBytes());
    }
}

// The GNU C library gives back the top of its heap only past a threshold
// that grows with the largest blocks freed, so a heap that held many files
// keeps room that a fresh one would not.
void ReturnFreedMemory()
{
    Kept().Empty();
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace mivo::platform
