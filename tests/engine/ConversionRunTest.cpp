#include "ConversionRun.h"
#include "DroppedFileList.h"
#include "FileTransfer.h"
#include "MidiBytes.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <vector>

namespace mivo::test {
namespace {

// The worked track and what it becomes.
const Bytes kSong = SingleTrack({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3E, 0x50, 0x10, 0x80, 0x3C, 0x40, 0x00, 0x3E,
                                 0x20, 0x00, 0xFF, 0x2F, 0x00});
const Bytes kConvertedSong = SingleTrack({0x00, 0x90, 0x3C, 0x7F, 0x10, 0x3E, 0x51, 0x10, 0x80, 0x3C, 0x7F,
                                          0x00, 0x3E, 0x20, 0x00, 0xFF, 0x2F, 0x00});

// An ideographic space in UTF-8: a character, but not white space.
const std::string kIdeographicSpace = "\xE3\x80\x80";

TEST(HasMidiName, AcceptsOnlyTheExtensionInAnyCase)
{
    struct Case {
        std::string path;
        bool accepted;
    };
    const Case table[] = {
        {"/music/song.mid", true},
        {"/music/SONG.MID", true},
        {"/music/Song.Mid", true},
        {".mid", true},
        {"/music/song.mid \t\r\n\v\f", true},  // single-byte white space is trimmed
        {"/music/song.mid" + kIdeographicSpace, false},
        {"/music/song.midi", false},
        {"/music/song.txt", false},
        {"/music/song.mi", false},
        {"mid", false},
        {"", false},
        {"/music/x.mid/", false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(HasMidiName(c.path), c.accepted) << c.path;
    }
}

TEST(MakeOutputPath, PrefixesTheNameInTheSameDirectory)
{
    struct Case {
        std::string in, out;
    };
    const Case table[] = {
        {"/music/SONG.MID", "/music/Mivo_SONG.mid"},
        {"/music/Mivo_a.mid", "/music/Mivo_Mivo_a.mid"},
        {"/曲/ソング.mid", "/曲/Mivo_ソング.mid"},
        {"song.mid", "Mivo_song.mid"},
        {"/a.b/c.Mid", "/a.b/Mivo_c.mid"},
#ifdef _WIN32
        {"C:\\曲\\Song.MID", "C:\\曲\\Mivo_Song.mid"},
        {"C:/music/a.mid", "C:/music/Mivo_a.mid"},  // a slash separates folders on Windows too
        {"C:\\mixed/way\\a.mid", "C:\\mixed/way\\Mivo_a.mid"},
#else
        {"/music/back\\slash.mid", "/music/Mivo_back\\slash.mid"},  // a backslash is part of the name here
#endif
    };
    for (const Case& c : table) {
        EXPECT_EQ(MakeOutputPath(c.in), c.out);
    }
}

class ConversionRun : public testing::Test {
protected:
    void SetUp() override { List({}); }

    static void List(const std::vector<std::string>& paths)
    {
        ASSERT_EQ(ReplaceDroppedFiles(paths.size(), [&](std::size_t i) { return paths[i]; }), DropOutcome::Accepted);
    }

    // After every run: not busy, no buffer held.
    static std::string Run()
    {
        std::string text = ConvertAll();
        EXPECT_FALSE(droppedFileList.ConversionBusy);
        EXPECT_EQ(PoolBlockCount(), 0u);
        return text;
    }

    TempDirectory dir;
};

TEST_F(ConversionRun, AnEmptyListAsksForFiles)
{
    EXPECT_EQ(Run(), kNoFilesText);
}

TEST_F(ConversionRun, WritesTheOutputBesideTheInputAndLeavesInputAndListAlone)
{
    const std::string input = dir.Write("SONG.MID", kSong);
    List({input});
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir.Read("Mivo_SONG.mid"), kConvertedSong);
    EXPECT_EQ(dir.Read("SONG.MID"), kSong);
    EXPECT_EQ(droppedFileList.DroppedFileCount, 1u);
    EXPECT_EQ(droppedFileList.DroppedFiles[0], input);
}

TEST_F(ConversionRun, OutputNamesOnDisk)
{
    struct Case {
        std::string in, out;
    };
    const Case table[] = {
        {"Mivo_a.mid", "Mivo_Mivo_a.mid"},
        {"ソング.mid", "Mivo_ソング.mid"},
        {"表 示.Mid", "Mivo_表 示.mid"},
    };
    for (const Case& c : table) {
        List({dir.Write(c.in, kSong)});
        EXPECT_EQ(Run(), kFinishedText) << c.in;
        EXPECT_EQ(dir.Read(c.out), kConvertedSong) << c.out;
    }
}

TEST_F(ConversionRun, AZeroTrackFileComesOutIdentical)
{
    List({dir.Write("empty.mid", Header(1, 0))});
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir.Read("Mivo_empty.mid"), Header(1, 0));
}

TEST_F(ConversionRun, TheBatchStopsAtTheFirstFailure)
{
    struct Case {
        const char* proves;
        std::string secondName;
        Bytes secondBytes;
        std::string_view text;
    };
    const Case table[] = {
        {"a format-2 file", "two.mid", Header(2, 0), kUnsupportedFormatText},
        {"an empty file", "two.mid", {}, kUnsupportedFormatText},
        {"a text file", "two.txt", {'h', 'i'}, kNotMidiNameText},
        {"a name ending in an ideographic space", "two.mid" + kIdeographicSpace, kSong, kNotMidiNameText},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.proves);
        TempDirectory batch;
        List({batch.Write("one.mid", kSong), batch.Write(c.secondName, c.secondBytes), batch.Write("three.mid", kSong)});
        EXPECT_EQ(Run(), c.text);
        EXPECT_EQ(batch.Read("Mivo_one.mid"), kConvertedSong);
        EXPECT_FALSE(batch.Exists("Mivo_two.mid"));
        EXPECT_FALSE(batch.Exists("Mivo_three.mid"));
        EXPECT_EQ(batch.Read(c.secondName), c.secondBytes);
        EXPECT_EQ(batch.Read("three.mid"), kSong);
    }
}

TEST_F(ConversionRun, ASecondRunReplacesTheOutputsWhole)
{
    List({dir.Write("a.mid", kSong), dir.Write("b.mid", kSong)});
    EXPECT_EQ(Run(), kFinishedText);
    // Something longer under an output's name must not leave a tail behind.
    dir.Write("Mivo_a.mid", Filler(4096));
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir.Read("Mivo_a.mid"), kConvertedSong);
    EXPECT_EQ(dir.Read("Mivo_b.mid"), kConvertedSong);
}

TEST_F(ConversionRun, TheSameFileTwiceIsConvertedTwiceFromTheInput)
{
    const std::string input = dir.Write("a.mid", kSong);
    List({input, input});
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir.Read("Mivo_a.mid"), kConvertedSong);
}

}  // namespace
}  // namespace mivo::test
