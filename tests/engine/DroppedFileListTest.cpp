/*
 * Checks how ReplaceDroppedFiles fills the global droppedFileList: a drop replaces the whole list,
 * is ignored while ConversionBusy is set, and empties the list when it brings more than
 * kMaxDroppedFiles paths. Drop makes numbered paths, and its tag marks those of one drop, so a
 * path left from another shows up in a comparison.
 */
#include "EngineState.h"
#include "run/DroppedFileList.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo::test {
namespace {

std::string Numbered(std::size_t i)
{
    return "/drop/" + std::to_string(i) + ".mid";
}

DropOutcome Drop(std::size_t count, const std::string& tag = "")
{
    return ReplaceDroppedFiles(count, [&](std::size_t i) { return Numbered(i) + tag; });
}

// Each test starts from an empty list, and a failing one leaves no busy flag set.
class DroppedFileListTest : public EngineTest {};

TEST_F(DroppedFileListTest, ADropReplacesTheListInDropOrder)
{
    ASSERT_EQ(Drop(20, "old"), DropOutcome::Accepted);
    ASSERT_EQ(Drop(3), DropOutcome::Accepted);
    ASSERT_EQ(droppedFileList.DroppedFileCount, 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(droppedFileList.DroppedFiles[i], Numbered(i));
    }
}

TEST_F(DroppedFileListTest, ADropDuringARunIsIgnored)
{
    ASSERT_EQ(Drop(2), DropOutcome::Accepted);
    // No run is going on; setting the flag by hand is enough to have the drop refused. The "late"
    // tag would show if entry 1 had been overwritten.
    droppedFileList.ConversionBusy = true;
    EXPECT_EQ(Drop(5, "late"), DropOutcome::IgnoredBusy);
    droppedFileList.ConversionBusy = false;
    EXPECT_EQ(droppedFileList.DroppedFileCount, 2u);
    EXPECT_EQ(droppedFileList.DroppedFiles[1], Numbered(1));
}

TEST_F(DroppedFileListTest, TheLargestDropIsAcceptedAndOneMoreEmptiesTheList)
{
    EXPECT_EQ(Drop(kMaxDroppedFiles), DropOutcome::Accepted);
    EXPECT_EQ(droppedFileList.DroppedFileCount, kMaxDroppedFiles);
    EXPECT_EQ(droppedFileList.DroppedFiles[kMaxDroppedFiles - 1], Numbered(kMaxDroppedFiles - 1));
    EXPECT_EQ(Drop(kMaxDroppedFiles + 1), DropOutcome::TooMany);
    EXPECT_EQ(droppedFileList.DroppedFileCount, 0u);
}

}  // namespace
}  // namespace mivo::test
