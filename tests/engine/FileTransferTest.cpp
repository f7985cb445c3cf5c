#include "MidiBytes.h"
#include "TempDirectory.h"
#include "TestNames.h"
#include "files/FileTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mivo::test {
namespace {

class FileTransfer : public testing::Test {
protected:
    TempDirectory dir_;
};

// The file at path loaded whole into block, as a run loads a file alone.
LoadResult Load(const std::string& path, OwnedBlock& block)
{
    return LoadFileWithGuard(path, kGuardSize, block, {}, 1);
}

// bytes saved at path as a run saves an output; its text, empty when saved.
MessageText Save(const std::string& path, const Bytes& bytes)
{
    FileErrorCause cause = FileErrorCause::None;
    return SaveFile(path, bytes.data(), static_cast<std::int32_t>(bytes.size()), cause);
}

TEST_F(FileTransfer, LoadsTheWholeFileIntoItsBlock)
{
    const Bytes content = Concat({Filler(1000, 0x90), Filler(1000, 0x7F)});
    OwnedBlock block;
    const LoadResult loaded = Load(dir_.Write("a.mid", content), block);
    ASSERT_EQ(loaded.text, "");
    ASSERT_EQ(loaded.buffer.size, 2000);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), loaded.buffer.data));
}

TEST_F(FileTransfer, AnEmptyFileLoadsAsTheGuardAlone)
{
    OwnedBlock block;
    const LoadResult loaded = Load(dir_.Write("a.mid", {}), block);
    EXPECT_EQ(loaded.text, "");
    EXPECT_EQ(loaded.buffer.size, 0);
    EXPECT_NE(loaded.buffer.data, nullptr);
}

// An old output is replaced whole: none of its bytes may stay, whichever of
// the two is longer.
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
        EXPECT_EQ(Save(dir_.Path("out.mid"), content), "");
        EXPECT_EQ(dir_.Read("out.mid"), content);
    }
}

// Nothing under the output's name changes before the commit, and an output
// given up leaves the old file and no temporary.
TEST_F(FileTransfer, AnOutputGivenUpLeavesTheOldFileAsItWas)
{
    dir_.Write("out.mid", Filler(700, 'o'));
    {
        // The inner scope ends the output's life before the last checks, so they cover its
        // destructor as well as Discard.
        OutputWrite output;
        FileErrorCause cause = FileErrorCause::None;
        ASSERT_EQ(output.Open(dir_.Path("out.mid"), cause), "");
        const Bytes content = Filler(100, 'n');
        output.Write(content.data(), static_cast<std::int32_t>(content.size()), 1);
        EXPECT_EQ(dir_.Read("out.mid"), Filler(700, 'o'));
        output.Discard();
    }
    EXPECT_EQ(dir_.Read("out.mid"), Filler(700, 'o'));
    // Stricter than looking for the temporary prefix: an entry under any other name fails.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(""))) {
        EXPECT_EQ(entry.path().filename(), "out.mid");
    }
}

// A large output written in ranges by several threads holds exactly its bytes.
TEST_F(FileTransfer, AnOutputWrittenInRangesHoldsEveryByteInPlace)
{
    Bytes content(kConcurrentWriteMinBytes + 12345);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>(i * 7 + i / 65536);
    }
    dir_.Write("out.mid", Filler(3 * content.size(), 'o'));
    OutputWrite output;
    FileErrorCause cause = FileErrorCause::None;
    ASSERT_EQ(output.Open(dir_.Path("out.mid"), cause), "");
    output.Write(content.data(), static_cast<std::int32_t>(content.size()), 5);
    FileErrorCause refused = FileErrorCause::None;
    EXPECT_EQ(output.Commit(false, refused), "");
    EXPECT_TRUE(dir_.Read("out.mid") == content);
}

// A watched load and write tell the run's counter the file's size and every
// byte read and written, and the write in pieces holds every byte in place,
// in one stream and in ranges, over more pieces than one.
TEST_F(FileTransfer, AWatchedLoadAndWriteCountEveryByte)
{
    struct Case {
        const char* what;
        std::size_t bytes;
        std::size_t threads;
    };
    const Case cases[] = {
        {"a small file", 2000, 1},
        {"pieces in one stream", 2 * kReadChunkBytes + 12345, 1},
        {"pieces in ranges", 2 * 5 * kReadChunkBytes + 12345, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes content(c.bytes);
        for (std::size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<std::uint8_t>(i * 7 + i / 65536);
        }
        dir_.Write("in.mid", content);
        dir_.Write("out.mid", Filler(3 * c.bytes, 'o'));
        ProgressCounter counter;
        counter.Begin(1);
        OwnedBlock block;
        const LoadResult loaded = LoadFileWithGuard(dir_.Path("in.mid"), kGuardSize, block, {}, c.threads, &counter);
        ASSERT_EQ(loaded.text, "");
        EXPECT_EQ(counter.Read().inHandWork, 2 * c.bytes);
        EXPECT_EQ(counter.Read().inHandDone, c.bytes);
        const SaveResult saved = SaveFileUnlessStopped(dir_.Path("out.mid"), loaded.buffer.data, loaded.buffer.size,
                                                       false, c.threads, {}, &counter);
        EXPECT_EQ(saved.text, "");
        EXPECT_EQ(counter.Read().inHandDone, 2 * c.bytes);
        EXPECT_TRUE(dir_.Read("out.mid") == content);
    }
}

#ifndef _WIN32
namespace fs = std::filesystem;

// What the output's name holds before the save, and what must hold after it.
struct NameCase {
    const char* name;
    // Runs before the save; check runs after it. Both are plain function pointers, so the lambdas
    // in the table cannot capture and get all they need as arguments.
    void (*layOut)(const TempDirectory& dir);
    void (*check)(const TempDirectory& dir, const Bytes& content);
};

const NameCase kNameCases[] = {
    {"an old output keeps its permission bits",
     [](const TempDirectory& dir) {
         dir.Write("out.mid", Filler(50, 'o'));
         // Mode 0640. A replacement created afresh would not have these bits by itself, so the
         // save has to carry them over.
         fs::permissions(dir.Path("out.mid"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
     },
     [](const TempDirectory& dir, const Bytes& content) {
         EXPECT_EQ(dir.Read("out.mid"), content);
         EXPECT_EQ(fs::status(dir.Path("out.mid")).permissions(),
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
     }},
    {"a second hard link of the old output keeps the old bytes",
     [](const TempDirectory& dir) {
         dir.Write("out.mid", Filler(50, 'o'));
         // Both names lead to one file. Writing into it in place would change keep.mid as well, so
         // old bytes there show that out.mid was given a new file.
         fs::create_hard_link(dir.Path("out.mid"), dir.Path("keep.mid"));
     },
     [](const TempDirectory& dir, const Bytes& content) {
         EXPECT_EQ(dir.Read("out.mid"), content);
         EXPECT_EQ(dir.Read("keep.mid"), Filler(50, 'o'));
     }},
    {"a link to a file elsewhere has that file replaced in its own folder",
     [](const TempDirectory& dir) {
         fs::create_directory(dir.Path("elsewhere"));
         dir.Write("elsewhere/target.mid", Filler(50, 't'));
         // A relative target is resolved from the link's own folder, not from the working
         // directory.
         fs::create_symlink("elsewhere/target.mid", dir.Path("out.mid"));
     },
     [](const TempDirectory& dir, const Bytes& content) {
         // Renaming a new file onto out.mid itself would turn the link into a plain file.
         EXPECT_TRUE(fs::is_symlink(dir.Path("out.mid")));
         EXPECT_EQ(dir.Read("elsewhere/target.mid"), content);
     }},
    {"a dangling link gets the file it names",
     [](const TempDirectory& dir) { fs::create_symlink("made.mid", dir.Path("out.mid")); },
     [](const TempDirectory& dir, const Bytes& content) {
         EXPECT_TRUE(fs::is_symlink(dir.Path("out.mid")));
         EXPECT_EQ(dir.Read("made.mid"), content);
     }},
    {"a device behind a link is written as it is",
     [](const TempDirectory& dir) { fs::create_symlink("/dev/null", dir.Path("out.mid")); },
     [](const TempDirectory& dir, const Bytes&) {
         // The device keeps nothing to read back, so only the link and the device's type can be
         // checked.
         EXPECT_EQ(fs::read_symlink(dir.Path("out.mid")), "/dev/null");
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
     }},
};

class SavedOverAName : public testing::TestWithParam<NameCase> {
protected:
    TempDirectory dir_;
};

TEST_P(SavedOverAName, HoldsTheNewBytesWhereTheNameLeadsAndNoTemporary)
{
    const NameCase& c = GetParam();
    c.layOut(dir_);
    const Bytes content = Filler(300, 'n');
    ASSERT_EQ(Save(dir_.Path("out.mid"), content), "");
    c.check(dir_, content);
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path(""))) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(kTemporaryPrefix)) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SavedOverAName, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& caseInfo) { return TestNameFrom(caseInfo.param.name); });
#endif

#ifndef _WIN32
// A FIFO at the output's name takes a large output in one stream, in order,
// however many threads the write is given (it has no offsets to write at).
TEST_F(FileTransfer, ALargeOutputToAFifoGoesOutInOrder)
{
    const std::string fifo = dir_.Path("Mivo_big.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes content(kConcurrentWriteMinBytes + 12345);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    }
    // Open for reading first, so that the output's open finds a reader.
    const int from = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(from, 0);
    Bytes received;
    std::thread reader([&] {
        std::uint8_t block[65536];
        // The guard only ends a test whose write never comes.
        const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < hangGuard) {
            const ssize_t got = ::read(from, block, sizeof block);
            if (got > 0) {
                received.insert(received.end(), block, block + got);
            } else if (got == 0 && !received.empty()) {
                return;  // the writer closed it
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    FileErrorCause cause = FileErrorCause::None;
    const MessageText text = SaveFile(fifo, content.data(), static_cast<std::int32_t>(content.size()), cause, false, 4);
    reader.join();
    ::close(from);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(received == content) << received.size() << " bytes received";
}
#endif

}  // namespace
}  // namespace mivo::test
