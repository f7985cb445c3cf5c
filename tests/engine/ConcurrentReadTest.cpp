// A file read in ranges by several threads lands byte for byte where one
// request puts it, and a file shorter than asked reads as far as it goes.
#include "MidiBytes.h"
#include "TempDirectory.h"
#include "files/ConcurrentRead.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mivo::test {
namespace {

using platform::File;

// Bytes whose every range differs from its neighbours: a range read to the
// wrong place shows.
Bytes Counting(std::size_t n)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 65536);
    }
    return bytes;
}

TEST(ConcurrentRead, RangesLandWhereOneRequestPutsThem)
{
    TempDirectory dir;
    // Not a multiple of the range alignment: the last range is short.
    const Bytes file = Counting(kConcurrentReadMinBytes + 3 * kConcurrentReadAlignBytes + 123);
    const std::string path = dir.Write("large.mid", file);
    for (const std::size_t threads : {1, 2, 3, 8, 1000}) {
        File in;
        FileErrorCause cause = FileErrorCause::None;
        ASSERT_TRUE(in.Open(path, File::Mode::ReadExisting, cause));
        Bytes into(file.size(), 0);
        EXPECT_EQ(ReadConcurrently(in, into.data(), into.size(), threads), file.size()) << threads << " threads";
        EXPECT_TRUE(into == file) << threads << " threads";
        in.Close();
    }
}

TEST(ConcurrentRead, AFileShorterThanAskedReadsAsFarAsItGoes)
{
    TempDirectory dir;
    const Bytes file = Counting(kConcurrentReadMinBytes + 5000);
    const std::string path = dir.Write("short.mid", file);
    File in;
    FileErrorCause cause = FileErrorCause::None;
    ASSERT_TRUE(in.Open(path, File::Mode::ReadExisting, cause));
    Bytes into(file.size() + 4 * kConcurrentReadAlignBytes, 0);
    EXPECT_EQ(ReadConcurrently(in, into.data(), into.size(), 8), file.size());
    into.resize(file.size());
    EXPECT_TRUE(into == file);
    in.Close();
}

}  // namespace
}  // namespace mivo::test
