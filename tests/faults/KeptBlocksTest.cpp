// Small blocks given back are kept mapped for reuse: what they hold must
// never make a block refused that the address space left would have given,
// and the retry of a file that ran out of memory gets all of it back.
#include "FaultFixture.h"

#include "platform/FixedMemory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace mivo::test {
namespace {

constexpr std::size_t kKiB = 1024;
// Eight blocks of 100 KiB: 800 KiB kept, within what may be kept.
constexpr std::size_t kKeptBlocks = 8;
constexpr std::size_t kKeptBlockBytes = 100 * kKiB;

// The address space the process holds.
std::size_t AddressSpaceBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void KeepFreedSmallBlocks()
{
    platform::ReturnFreedMemory();
    std::vector<void*> blocks(kKeptBlocks);
    for (void*& block : blocks) {
        block = platform::AllocateFixedBlock(kKeptBlockBytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kKeptBlockBytes);
    }
    for (void* block : blocks) {
        platform::FreeFixedBlock(block, kKeptBlockBytes);
    }
}

// Blocks of another size, more than the room left beside the kept ones.
struct Wanted {
    const char* what;
    std::size_t bytes;
    std::size_t count;
};

TEST(KeptBlocks, AreGivenBackBeforeABlockIsRefused)
{
    if (kAddressSanitizerBuild || kThreadSanitizerBuild) {
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    }
    for (const Wanted wanted : {Wanted{"a large block", 600 * kKiB, 1}, Wanted{"small blocks", 120 * kKiB, 3}}) {
        SCOPED_TRACE(wanted.what);
        KeepFreedSmallBlocks();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<void*> blocks(wanted.count);
            const rlim_t limit = AddressSpaceBytes() + 256 * kKiB;
            const rlimit limits{limit, limit};
            if (::setrlimit(RLIMIT_AS, &limits) != 0) {
                ::_exit(2);
            }
            for (void*& block : blocks) {
                block = platform::AllocateFixedBlock(wanted.bytes);
                if (block == nullptr) {
                    ::_exit(1);
                }
                std::memset(block, 1, wanted.bytes);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused, 2: no limit set";
    }
}

TEST(KeptBlocks, AreGivenBackWithTheHeapsFreeRoom)
{
    if (kAddressSanitizerBuild || kThreadSanitizerBuild) {
        GTEST_SKIP() << "a sanitizer's allocator takes every block, and keeps what is freed";
    }
    KeepFreedSmallBlocks();
    const std::size_t kept = AddressSpaceBytes();
    platform::ReturnFreedMemory();
    EXPECT_GE(kept - AddressSpaceBytes(), kKeptBlocks * kKeptBlockBytes);
}

}  // namespace
}  // namespace mivo::test
