// What the file list shows: rows that begin with the file's name, whole rows,
// and the rows left after removing some.
#include "files/FileListView.h"

#include "TextsAndLimits.h"

#include <gtest/gtest.h>

namespace mivo::test {
namespace {

TEST(FileListViewTest, ARowReadsNameThenFolder)
{
    const std::string s(kRowFolderSeparator);
    struct Case {
        const char* what;
        std::string path;
        std::string row;
    };
    const Case cases[] = {
        {"name, then its folder", "/home/me/曲/02_交響曲.mid", "02_交響曲.mid" + s + "/home/me/曲"},
        {"a file in the root keeps the root's separator", "/a.mid", "a.mid" + s + "/"},
        {"no folder at all", "a.mid", "a.mid"},
        {"a folder's path ending in a separator", "/music/", "/music/"},
#ifdef _WIN32
        {"a Windows path", "C:\\曲\\a.mid", "a.mid" + s + "C:\\曲"},
        {"the root of a drive", "C:\\a.mid", "a.mid" + s + "C:\\"},
        {"a slash is a separator too", "C:/m/a.mid", "a.mid" + s + "C:/m"},
#else
        {"a backslash is a name's character", "/m/a\\b.mid", "a\\b.mid" + s + "/m"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RowText(c.path), c.row);
    }
}

TEST(FileListViewTest, TheHeightHoldsWholeRowsOnly)
{
    struct Case {
        int room, frame, pitch, height;
    };
    const Case cases[] = {
        {100, 4, 16, 100},  // six rows exactly
        {101, 4, 16, 100},  // one pixel left over goes
        {99, 4, 16, 84},    // a sliver of the sixth row goes
        {10, 4, 16, 20},    // at least one row, beyond the room
        {100, 20, 16, 100}, // a horizontal scroll bar in the frame
        {100, 4, 0, 100},   // rows not yet measured: the room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.frame << " " << c.pitch);
        EXPECT_EQ(WholeRowsHeight(c.room, c.frame, c.pitch), c.height);
    }
}

TEST(FileListViewTest, RemovingRowsKeepsTheOrderAndSelectsTheNextRow)
{
    const std::vector<std::string> paths = {"a", "b", "c", "d", "e"};
    struct Case {
        const char* what;
        std::vector<std::size_t> removed;
        std::vector<std::string> left;
        std::optional<std::size_t> select;
    };
    const Case cases[] = {
        {"one in the middle", {2}, {"a", "b", "d", "e"}, 2},
        {"several, in any order", {3, 0, 1}, {"c", "e"}, 0},
        {"the last: the new last is selected", {4}, {"a", "b", "c", "d"}, 3},
        {"all", {0, 1, 2, 3, 4}, {}, std::nullopt},
        {"none", {}, {"a", "b", "c", "d", "e"}, std::nullopt},
        {"past the end is ignored", {9}, {"a", "b", "c", "d", "e"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowsRemoved left = RemoveRows(paths, c.removed);
        EXPECT_EQ(left.paths, c.left);
        EXPECT_EQ(left.selectAfter, c.select);
    }
}

}  // namespace
}  // namespace mivo::test
