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
