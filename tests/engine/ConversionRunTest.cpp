/*
 * Each test writes small files into a temporary folder, passes their paths to ConvertAll, and
 * checks the outcome together with the bytes left on disk. The fixture holds the folder and the
 * current list: List sets it, Run converts it and keeps the text, and RunOn returns the whole
 * outcome for paths given directly. Every test body runs once for each value in kJobCounts, so its
 * expectations must hold for one job and for several. A stop request belongs to no fixture object,
 * so a test that makes one relies on the next run to clear it.
 */
#include "JobCounts.h"
#include "MidiBytes.h"
#include "OutputNames.h"
#include "TempDirectory.h"
#include "WorkedSong.h"
#include "files/OutputNaming.h"
#include "run/ConversionRun.h"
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

class ConversionRun : public testing::TestWithParam<std::size_t> {
protected:
    // Replaces the list instead of adding to it, which lets a test call it in a loop and convert
    // just the newest entry.
    void List(std::vector<std::string> paths) { listed_ = std::move(paths); }

    // The listed paths converted as the shells convert theirs.
    [[nodiscard]] RunOutcome RunOn(std::span<const std::string> paths) const
    {
        return ConvertAll(paths, AtJobs(GetParam()));
    }
    [[nodiscard]] std::string Run() const { return RunOn(listed_).text; }

    TempDirectory dir_;
    std::vector<std::string> listed_;
};

TEST_P(ConversionRun, AnEmptyListAsksForFiles)
{
    EXPECT_EQ(Run(), kNoFilesText);
}

TEST_P(ConversionRun, WritesTheOutputBesideTheInputAndLeavesTheInputAlone)
{
    // The stem keeps its letter case while the extension comes out in lower case: SONG.MID gives
    // Mivo_SONG.mid.
    List({dir_.Write("SONG.MID", kSong)});
    EXPECT_EQ(Run(), kFinishedText);
    EXPECT_EQ(dir_.Read("Mivo_SONG.mid"), kConvertedSong);
    EXPECT_EQ(dir_.Read("SONG.MID"), kSong);
}

TEST_P(ConversionRun, WritesEachOutputUnderItsNameOnDisk)
{
    // Outputs of earlier rows stay in the folder, so two rows sharing an output name could let the
    // later one pass on the earlier one's file.
    for (const OutputName& name : kOutputNames) {
        List({dir_.Write(name.input, kSong)});
        EXPECT_EQ(Run(), kFinishedText) << name.input;
        EXPECT_EQ(dir_.Read(name.output), kConvertedSong) << name.output;
    }
}

TEST_P(ConversionRun, AZeroTrackFileComesOutIdentical)
{
    // A header announcing no tracks leaves nothing to convert, so output and input are the same
    // bytes.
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
    // The last row holds a good song, so its name alone causes the refusal: with the space after
    // it, the name no longer ends in .mid.
    const Case table[] = {
        {"a format-2 file", "two.mid", Header(2, 0), kUnsupportedFormatText},
        {"an empty file", "two.mid", {}, kUnsupportedFormatText},
        {"a text file", "two.txt", {'h', 'i'}, kNotMidiNameText},
        {"a name ending in an ideographic space", "two.mid" + kIdeographicSpace, kSong, kNotMidiNameText},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.proves);
        // A folder for each row keeps a Mivo_one.mid from the row before from satisfying the check
        // below.
        TempDirectory batch;
        List({batch.Write("one.mid", kSong), batch.Write(c.secondName, c.secondBytes), batch.Write("three.mid", kSong)});
        EXPECT_EQ(Run(), c.text);
        EXPECT_EQ(batch.Read("Mivo_one.mid"), kConvertedSong);
        EXPECT_FALSE(batch.Exists("Mivo_two.mid"));
        // The third file is a good one, so a missing output shows that the stop holds even when
        // several jobs could have reached it.
        EXPECT_FALSE(batch.Exists("Mivo_three.mid"));
        EXPECT_EQ(batch.Read(c.secondName), c.secondBytes);
        EXPECT_EQ(batch.Read("three.mid"), kSong);
    }
}

// Going on past failures: every good file converted, each failure known by
// its position and text in list order, the first also as the outcome's own,
// for every job count as one file after another.
TEST_P(ConversionRun, GoingOnPastFailuresConvertsEveryGoodFile)
{
    // Positions count from 0: two.txt is refused at 1 for its name despite its good content,
    // four.mid at 3 for its format despite its good name.
    List({dir_.Write("one.mid", kSong), dir_.Write("two.txt", kSong), dir_.Write("three.mid", kSong),
          dir_.Write("four.mid", Header(2, 0)), dir_.Write("five.mid", kSong)});
    RunOptions options = AtJobs(GetParam());
    options.afterFailure = AfterFailure::GoOn;
    // Calls ConvertAll directly because RunOn builds its own options and would drop afterFailure.
    const RunOutcome outcome = ConvertAll(listed_, options);
    EXPECT_EQ(outcome.text, kNotMidiNameText);
    EXPECT_EQ(outcome.failedIndex, 1u);
    // Must be an ASSERT: with fewer than two failures the indexing below would read past the end.
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].index, 1u);
    EXPECT_EQ(outcome.failures[0].text, kNotMidiNameText);
    EXPECT_EQ(outcome.failures[1].index, 3u);
    EXPECT_EQ(outcome.failures[1].text, kUnsupportedFormatText);
    for (const char* converted : {"Mivo_one.mid", "Mivo_three.mid", "Mivo_five.mid"}) {
        EXPECT_EQ(dir_.Read(converted), kConvertedSong) << converted;
    }
    EXPECT_FALSE(dir_.Exists("Mivo_four.mid"));
    EXPECT_EQ(dir_.Read("four.mid"), Header(2, 0));

    // Without failures it is the plain run.
    List({dir_.Write("one.mid", kSong)});
    const RunOutcome clean = ConvertAll(listed_, options);
    EXPECT_EQ(clean.text, kFinishedText);
    EXPECT_TRUE(clean.failures.empty());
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
    // Both entries lead to the same output name, so with several jobs they may compete for it.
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
    // A request left standing would stop the next run in this process too.
    EXPECT_FALSE(StopRequested());
    // The core run stops as well: its text says so, and no file failed.
    RequestStop();
    const RunOutcome stopped = RunOn(listed_);
    EXPECT_EQ(stopped.text, kStoppedText);
    EXPECT_EQ(stopped.failedIndex, std::nullopt);
    EXPECT_FALSE(dir_.Exists("Mivo_a.mid"));
    EXPECT_FALSE(dir_.Exists("Mivo_b.mid"));
    ProgressCounter progress;
    RunOptions watched = AtJobs(GetParam());
    // The run keeps only a pointer, so the counter has to outlive the call. That this run finishes
    // also shows that the second stop request was cleared.
    watched.progress = &progress;
    EXPECT_EQ(ConvertAll(listed_, watched).text, kFinishedText);
    EXPECT_EQ(progress.Read().finished, 2u);
    EXPECT_EQ(progress.Read().total, 2u);
}

TEST_P(ConversionRun, TheFailingFileIsKnownByItsListPosition)
{
    // Path only forms the name and nothing is written there, so the third entry, index 2, is the
    // one not found.
    const std::vector<std::string> paths = {dir_.Write("a.mid", kSong), dir_.Write("b.mid", kSong),
                                            dir_.Path("missing.mid"), dir_.Write("c.mid", kSong)};
    const RunOutcome failed = RunOn(paths);
    EXPECT_EQ(failed.text, kFileNotFoundText);
    EXPECT_EQ(failed.failedIndex, 2u);
    // The same list cut before the missing file has no failed position, which ties the index above
    // to that entry.
    EXPECT_EQ(RunOn(std::span(paths).first(2)).failedIndex, std::nullopt);
}

// A file the run refuses is no file error: the outcome names its position
// and text alone.
TEST_P(ConversionRun, ARefusedFileGivesItsPositionAndNoFileError)
{
    const std::vector<std::string> paths = {dir_.Write("a.mid", kSong), dir_.Write("b.txt", kSong),
                                            dir_.Write("c.mid", kSong)};
    const RunOutcome failed = RunOn(paths);
    EXPECT_EQ(failed.text, kNotMidiNameText);
    EXPECT_EQ(failed.failedIndex, 1u);
    EXPECT_FALSE(failed.fileError);
    EXPECT_EQ(dir_.Read("Mivo_a.mid"), kConvertedSong);
    EXPECT_FALSE(dir_.Exists("Mivo_c.mid"));

    const RunOutcome finished = RunOn(std::span(paths).first(1));
    EXPECT_EQ(finished.text, kFinishedText);
    EXPECT_EQ(finished.failedIndex, std::nullopt);
}

// JobCountName supplies the suffix of each generated test name; GoogleTest needs these to be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(Run, ConversionRun, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
