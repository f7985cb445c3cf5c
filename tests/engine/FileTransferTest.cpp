#include "EngineState.h"
#include "MidiBytes.h"
#include "TempDirectory.h"
#include "files/FileTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mivo::test {
namespace {

class FileTransfer : public EngineTest {
protected:
    TempDirectory dir_;
};

class BufferPool : public EngineTest {};

TEST_F(FileTransfer, LoadsTheWholeFileIntoOnePoolBlock)
{
    const Bytes content = Concat({Filler(1000, 0x90), Filler(1000, 0x7F)});
    const LoadResult loaded = LoadFileWithGuard(dir_.Write("a.mid", content), kGuardSize);
    ASSERT_EQ(loaded.text, "");
    ASSERT_EQ(loaded.buffer.size, 2000);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), loaded.buffer.data));
    EXPECT_EQ(PoolBlockCount(), 1u);
}

TEST_F(FileTransfer, AnEmptyFileLoadsAsTheGuardAlone)
{
    const LoadResult loaded = LoadFileWithGuard(dir_.Write("a.mid", {}), kGuardSize);
    EXPECT_EQ(loaded.text, "");
    EXPECT_EQ(loaded.buffer.size, 0);
    EXPECT_NE(loaded.buffer.data, nullptr);
}

// An old output is written over in place and then cut to the new length:
// none of its bytes may stay, whichever of the two is longer.
TEST_F(FileTransfer, SavingReplacesAnOldFileOfAnyLengthExactly)
{
    struct Case {
        std::size_t oldBytes;
        std::size_t newBytes;
    };
    for (const Case c : {Case{10000, 3}, Case{3, 10000}, Case{4096, 4096}, Case{5000, 0}, Case{0, 100}}) {
        SCOPED_TRACE(std::to_string(c.oldBytes) + " bytes replaced by " + std::to_string(c.newBytes));
        dir_.Write("out.mid", Filler(c.oldBytes, 'o'));
        const Bytes content = Filler(c.newBytes, 'n');
        EXPECT_EQ(SaveFile(dir_.Path("out.mid"), content.data(), static_cast<std::int32_t>(c.newBytes)), "");
        EXPECT_EQ(dir_.Read("out.mid"), content);
    }
}

TEST_F(BufferPool, EmptyingAnEmptyPoolDoesNothing)
{
    EXPECT_EQ(PoolBuffer(0), nullptr);
    EXPECT_EQ(PoolBlockCount(), 0u);
}

TEST_F(BufferPool, RefusesBlocksBeyondItsSlotsAndFreesAllAtOnce)
{
    for (std::size_t i = 0; i < kPoolSlots; ++i) {
        ASSERT_NE(PoolBuffer(16), nullptr);
    }
    EXPECT_EQ(PoolBuffer(16), nullptr);
    EXPECT_EQ(PoolBlockCount(), kPoolSlots);
    EXPECT_EQ(PoolBuffer(0), nullptr);
    EXPECT_EQ(PoolBlockCount(), 0u);
}

}  // namespace
}  // namespace mivo::test
