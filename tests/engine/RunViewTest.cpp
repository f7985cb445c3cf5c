// What the window shows of a run: the progress line and the row shown after it.
#include "run/RunView.h"

#include <gtest/gtest.h>

namespace mivo::test {
namespace {

TEST(RunViewTest, ProgressLineAndCurrentFile)
{
    struct Case {
        RunProgress progress;
        const char* text;
        std::optional<std::size_t> current;
    };
    const Case cases[] = {
        // The count goes with the file in progress: the first is 1 of 3.
        {{0, 3}, "1 / 3", 0},
        {{2, 3}, "3 / 3", 2},
        {{3, 3}, "3 / 3", std::nullopt},
        {{0, 0}, "0 / 0", std::nullopt},
        {{12345, 99999}, "12346 / 99999", 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProgressCountText(c.progress), c.text);
        EXPECT_EQ(CurrentFileIndex(c.progress), c.current);
    }
}

// The bar: the files written, and the part of the file in hand read and
// written, so that one large file moves it.
TEST(RunViewTest, TheBarMovesWithTheBytesOfTheFileInHand)
{
    constexpr int all = kProgressBarSteps;
    struct Case {
        const char* what;
        RunProgress progress;
        int value;
    };
    const Case cases[] = {
        {"nothing yet", {0, 1, 0, 0}, 0},
        {"one file, half read", {0, 1, 50, 200}, all / 4},
        {"one file, read and half written", {0, 1, 150, 200}, all * 3 / 4},
        {"one file, every byte done, not yet in place", {0, 1, 200, 200}, all},
        {"one file in place", {1, 1, 0, 0}, all},
        {"second of four, half done", {1, 4, 100, 200}, all * 3 / 8},
        {"a count ahead of the size it was told", {1, 4, 900, 200}, all / 2},
        {"a file of 0 bytes", {1, 4, 0, 0}, all / 4},
        {"every file written, a stale part ignored", {4, 4, 100, 200}, all},
        {"an empty run", {0, 0, 0, 0}, 0},
        {"a 2 GiB file, half read", {0, 1, std::uint64_t{1} << 30, std::uint64_t{1} << 32}, all / 4},
        {"many files", {99998, 100000, 1, 2}, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProgressBarPosition(c.progress), (BarPosition{c.value, all}));
    }
}

// The counter a run advances: the part of the file in hand starts over with
// each file's size and is gone once the file is in place.
TEST(RunViewTest, TheCounterTracksTheFileInHand)
{
    ProgressCounter counter;
    counter.Begin(2);
    counter.InHandMeasured(1000);  // read and write: 2000 bytes of work
    counter.InHandAdvanced(500);
    EXPECT_EQ(ProgressBarPosition(counter.Read()).value, kProgressBarSteps / 8);
    counter.InHandAdvanced(1500);
    EXPECT_EQ(ProgressBarPosition(counter.Read()).value, kProgressBarSteps / 2);
    counter.FileFinished();
    EXPECT_EQ(ProgressBarPosition(counter.Read()).value, kProgressBarSteps / 2);
    counter.InHandMeasured(10);
    counter.InHandAdvanced(10);
    EXPECT_EQ(ProgressBarPosition(counter.Read()).value, kProgressBarSteps * 3 / 4);
    counter.Begin(1);
    EXPECT_EQ(ProgressBarPosition(counter.Read()).value, 0);
}

TEST(RunViewTest, TheFailedFileIsShownWhileTheListHasItsRow)
{
    struct Case {
        std::optional<std::size_t> failed;
        std::size_t rows;
        std::optional<std::size_t> shown;
    };
    const Case cases[] = {
        {std::nullopt, 5, std::nullopt},  // converted every file, or stopped on request
        {0, 5, 0},
        {4, 5, 4},
        {4, 2, std::nullopt},  // a smaller list was dropped since
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowToShowAfterRun(c.failed, c.rows), c.shown);
    }
}

}  // namespace
}  // namespace mivo::test
