#include "EngineState.h"
#include "JobCounts.h"
#include "MidiBytes.h"
#include "OutputNames.h"
#include "TempDirectory.h"
#include "WorkedSong.h"
#include "files/OutputNaming.h"
#include "run/ConversionRun.h"
#include "run/DroppedFileList.h"
#include "run/RunControl.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::test {
namespace {

const Bytes kSong = WorkedSong();
const Bytes kConvertedSong = ConvertedWorkedSong();

class ConversionRun : public EngineTest, public testing::WithParamInterface<std::size_t> {
protected:
    static void List(const std::vector<std::string>& paths)
    {
        ASSERT_EQ(ReplaceDroppedFiles(paths.size(), [&](std::size_t i) { return paths[i]; }), DropOutcome::Accepted);
    }

    // After every run: not busy, no buffer held.
    [[nodiscard]] std::string Run() const
    {
        std::string text = ConvertAll(GetParam());
        ExpectRunEndedCleanly();
        return text;
    }

    TempDirectory dir_;
};

TEST_P(ConversionRun, AnEmptyListAsksForFiles)
{
    EXPECT_EQ(Run(), kNoFilesText);
}

TEST_P(ConversionRun, WritesTheOutputBesideTheInputAndLeavesInputAndListAlone)
{
    const std::string input = dir_.Write("SONG.MID", kSong);
    List({input});
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir_.Read("Mivo_SONG.mid"), kConvertedSong);
    EXPECT_EQ(dir_.Read("SONG.MID"), kSong);
    EXPECT_EQ(droppedFileList.DroppedFileCount, 1u);
    EXPECT_EQ(droppedFileList.DroppedFiles[0], input);
}

TEST_P(ConversionRun, WritesEachOutputUnderItsNameOnDisk)
{
    for (const OutputName& name : kOutputNames) {
        List({dir_.Write(name.input, kSong)});
        EXPECT_EQ(Run(), kFinishedText) << name.input;
        EXPECT_EQ(dir_.Read(name.output), kConvertedSong) << name.output;
    }
}

TEST_P(ConversionRun, AZeroTrackFileComesOutIdentical)
{
    List({dir_.Write("empty.mid", Header(1, 0))});
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir_.Read("Mivo_empty.mid"), Header(1, 0));
}

TEST_P(ConversionRun, TheBatchStopsAtTheFirstFailure)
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

TEST_P(ConversionRun, ASecondRunReplacesTheOutputsWhole)
{
    List({dir_.Write("a.mid", kSong), dir_.Write("b.mid", kSong)});
    EXPECT_EQ(Run(), kFinishedText);
    // Something longer under an output's name must not leave a tail behind.
    dir_.Write("Mivo_a.mid", Filler(4096));
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir_.Read("Mivo_a.mid"), kConvertedSong);
    EXPECT_EQ(dir_.Read("Mivo_b.mid"), kConvertedSong);
}

TEST_P(ConversionRun, TheSameFileTwiceIsConvertedTwiceFromTheInput)
{
    const std::string input = dir_.Write("a.mid", kSong);
    List({input, input});
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir_.Read("Mivo_a.mid"), kConvertedSong);
}

TEST_P(ConversionRun, AStopRequestedBeforeTheRunConvertsNothingAndIsCleared)
{
    List({dir_.Write("a.mid", kSong), dir_.Write("b.mid", kSong)});
    RequestStop();
    EXPECT_EQ(Run(), kStoppedText);
    EXPECT_FALSE(dir_.Exists("Mivo_a.mid"));
    EXPECT_FALSE(dir_.Exists("Mivo_b.mid"));
    EXPECT_FALSE(StopRequested());
    // The core run stops as well: its text says so, and no file failed.
    RequestStop();
    const RunOutcome stopped =
        ConvertPaths(std::span(droppedFileList.DroppedFiles).first(2), RunJobs::Exactly(GetParam()));
    EXPECT_EQ(stopped.text, kStoppedText);
    EXPECT_EQ(stopped.failedIndex, std::nullopt);
    EXPECT_FALSE(dir_.Exists("Mivo_a.mid"));
    EXPECT_FALSE(dir_.Exists("Mivo_b.mid"));
    ProgressCounter progress;
    EXPECT_EQ(ConvertPaths(std::span(droppedFileList.DroppedFiles).first(2), RunJobs::Exactly(GetParam()),
                           OutputFlush::None, &progress)
                  .text,
              kFinishedText);
    EXPECT_EQ(progress.Read().finished, 2u);
    EXPECT_EQ(progress.Read().total, 2u);
}

TEST_P(ConversionRun, TheFailingFileIsKnownByItsListPosition)
{
    const std::vector<std::string> paths = {dir_.Write("a.mid", kSong), dir_.Write("b.mid", kSong),
                                            dir_.Path("missing.mid"), dir_.Write("c.mid", kSong)};
    const RunOutcome failed = ConvertPaths(paths, RunJobs::Exactly(GetParam()));
    EXPECT_EQ(failed.text, kFileNotFoundText);
    EXPECT_EQ(failed.failedIndex, 2u);
    EXPECT_EQ(ConvertPaths(std::span(paths).first(2), RunJobs::Exactly(GetParam())).failedIndex, std::nullopt);
    ExpectRunEndedCleanly();
}

// The core takes its caller's list and gives the outcome back by value; the
// dropped-file list plays no part.
TEST_P(ConversionRun, ConvertPathsConvertsItsOwnListAndReturnsTheFailingPosition)
{
    List({dir_.Write("listed.mid", kSong)});
    const std::vector<std::string> paths = {dir_.Write("a.mid", kSong), dir_.Write("b.txt", kSong),
                                            dir_.Write("c.mid", kSong)};
    const RunOutcome failed = ConvertPaths(paths, RunJobs::Exactly(GetParam()));
    EXPECT_EQ(failed.text, kNotMidiNameText);
    EXPECT_EQ(failed.failedIndex, 1u);
    EXPECT_FALSE(failed.fileException);
    EXPECT_EQ(dir_.Read("Mivo_a.mid"), kConvertedSong);
    EXPECT_FALSE(dir_.Exists("Mivo_c.mid"));
    EXPECT_FALSE(dir_.Exists("Mivo_listed.mid"));

    const RunOutcome finished = ConvertPaths(std::span(paths).first(1), RunJobs::Exactly(GetParam()));
    EXPECT_EQ(finished.text, kFinishedText);
    EXPECT_EQ(finished.failedIndex, std::nullopt);
    EXPECT_EQ(ConvertPaths({}, RunJobs::Exactly(GetParam())).text, kNoFilesText);
    ExpectRunEndedCleanly();
}

INSTANTIATE_TEST_SUITE_P(Run, ConversionRun, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
