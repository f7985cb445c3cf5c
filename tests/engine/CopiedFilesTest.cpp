// Files copied in a file manager, read from the clipboard's URI list.
#include "files/CopiedFiles.h"

#include <gtest/gtest.h>

namespace mivo::test {
namespace {

// Each case gives one clipboard text and the paths it must yield. Unusable lines are dropped
// without an error, and the paths keep the order of the text, unsorted: b.mid stays before a.mid.
TEST(CopiedFilesTest, LocalFileUrisGiveTheirPathsInOrder)
{
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> paths;
    };
    // Escapes become raw bytes with no check for UTF-8: %E5%A4%9C gives the three bytes of 夜, %20
    // a space, and %83%5C the bytes 0x83 0x5C. An escape needs two hex digits, so a%2.mid is left
    // out, as are %00 and %2F, which no file name can hold. FILE and LocalHost count like their
    // lower-case forms. A line with no scheme, such as d.mid, gives no path.
    const Case cases[] = {
        {"CR LF lines, as the format says", "file:///m/b.mid\r\nfile:///m/a.mid\r\n", {"/m/b.mid", "/m/a.mid"}},
        {"LF lines and no last line end", "file:///m/b.mid\nfile:///m/a.mid", {"/m/b.mid", "/m/a.mid"}},
        {"GNOME's copied files: copy", "copy\nfile:///m/a.mid\nfile:///m/songs", {"/m/a.mid", "/m/songs"}},
        {"GNOME's copied files: cut", "cut\nfile:///m/a.mid", {"/m/a.mid"}},
        {"copy is a file's name past the first line", "file:///m/a.mid\ncopy", {"/m/a.mid"}},
        {"escapes: a space, UTF-8, a per cent sign", "file:///m/%E5%A4%9C%20%25.mid", {"/m/夜 %.mid"}},
        {"unescaped UTF-8 as some programs write it", "file:///m/夜想曲.mid", {"/m/夜想曲.mid"}},
        {"localhost, an empty host, no host part", "file://localhost/a.mid\nFILE://LocalHost/b.mid\nfile:/c.mid",
         {"/a.mid", "/b.mid", "/c.mid"}},
        {"comments and empty lines", "# copied\r\n\r\nfile:///a.mid\r\n", {"/a.mid"}},
        {"bytes that are not UTF-8", "file:///m/%83%5C.mid", {"/m/\x83\x5C.mid"}},
        {"left out: other schemes and hosts", "https://example.org/a.mid\ntrash:///b.mid\nfile://nas/c.mid\nd.mid",
         {}},
        {"left out: broken escapes, NUL, slash", "file:///a%2.mid\nfile:///%zz.mid\nfile:///a%00b\nfile:///a%2Fb", {}},
        {"left out: a query", "file:///a.mid?x=1", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PathsFromUriList(c.list), c.paths);
    }
}

}  // namespace
}  // namespace mivo::test
