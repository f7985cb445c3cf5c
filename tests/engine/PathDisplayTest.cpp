// How the window writes paths: one separator, long ones shortened in the
// middle or wrapped.
#include "files/PathDisplay.h"

#include "TextsAndLimits.h"

#include <gtest/gtest.h>

namespace mivo::test {
namespace {

std::size_t Characters(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

// A place as wide as this many characters of one width.
auto FitsCharacters(std::size_t width)
{
    return [width](std::string_view text) { return Characters(text) <= width; };
}

TEST(PathDisplayTest, ShortensInTheMiddleKeepingTheNameWhole)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t width;
        std::string shown;
    };
    const std::string e(kEllipsis);
    const Case cases[] = {
        {"fits as it is", "/music/a.mid", 12, "/music/a.mid"},
        {"the name whole, the rest shared out", "/home/user/music/part0/song.mid", 20, "/home/use" + e + "0/song.mid"},
        {"more room: as much of each end", "/home/user/music/part0/song.mid", 26, "/home/user/m" + e + "art0/song.mid"},
        {"a name too long loses its middle, not its start", "/m/a-very-long-name.mid", 10, "a-ve" + e + "e.mid"},
        {"Japanese characters are never split", "/曲/02_交響曲第九番合唱付き完全版.mid", 12, "02_交響" + e + "全版.mid"},
        {"the name with the ellipsis just fits", "/home/song.mid", 9, e + "song.mid"},
#ifdef _WIN32
        {"a Windows path", "C:\\曲\\part0\\song.mid", 14, "C:\\曲\\" + e + "song.mid"},
#endif
        {"no room at all", "/music/a.mid", 0, e},
        {"empty", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShortenInMiddle(c.text, FitsCharacters(c.width)), c.shown);
    }
}

// Whatever the width: the text shown fits, starts and ends as the path does,
// and one more character of the path would not fit.
TEST(PathDisplayTest, TheShortenedFormIsTheLongestThatFits)
{
    const std::string path = "/home/ユーザー/music/collection/part0/夜想曲 第2番.mid";
    for (std::size_t width = 1; width <= Characters(path) + 1; ++width) {
        SCOPED_TRACE(width);
        const std::string shown = ShortenInMiddle(path, FitsCharacters(width));
        EXPECT_LE(Characters(shown), width);
        if (shown == path) {
            continue;
        }
        const std::size_t cut = shown.find(kEllipsis);
        ASSERT_NE(cut, std::string::npos);
        const std::string start = shown.substr(0, cut);
        const std::string end = shown.substr(cut + kEllipsis.size());
        // The path's start, or where the name is too long, the name's.
        EXPECT_TRUE(path.starts_with(start) || std::string("夜想曲 第2番.mid").starts_with(start)) << shown;
        EXPECT_TRUE(path.ends_with(end));
        EXPECT_EQ(Characters(shown), width) << shown;
    }
}

TEST(PathDisplayTest, WrapsAtSpacesAndFoldersKeepingTheNameOnOneLine)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t width;
        std::string wrapped;
    };
    const Case cases[] = {
        {"fits as it is", "Disk full while accessing /m/a.mid.", 40, "Disk full while accessing /m/a.mid."},
        {"words, then folders", "Disk full while accessing /home/user/music/Mivo_song.mid.", 16,
         "Disk full while\naccessing /home/\nuser/music/\nMivo_song.mid."},
        {"the name on a line of its own", "Access to /a/b/02_交響曲第九番.mid was denied.", 15,
         "Access to /a/b/\n02_交響曲第九番.mid\nwas denied."},
        {"a name longer than a line breaks between characters", "/m/交響曲第九番合唱付き完全版.mid", 9,
         "/m/\n交響曲第九番合唱付\nき完全版.mid"},
        {"its own line breaks are kept", "MIDIデータが異常です\n/m/a.mid", 12, "MIDIデータが異常です\n/m/a.mid"},
        {"no room: one character a line", "ab", 0, "a\nb"},
        {"empty", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrapToFit(c.text, FitsCharacters(c.width)), c.wrapped);
    }
}

TEST(PathDisplayTest, PathsHaveTheSystemsSeparator)
{
#ifdef _WIN32
    EXPECT_EQ(WithSystemSeparators("C:/music/part0\\song.mid"), "C:\\music\\part0\\song.mid");
    EXPECT_EQ(WithSystemSeparators("//server/share/a.mid"), "\\\\server\\share\\a.mid");
    // In code page 932 the second byte of ソ is a backslash's value: it stays.
    EXPECT_EQ(WithSystemSeparators("C:/\x83\x5C/a.mid"), "C:\\\x83\x5C\\a.mid");
#else
    // A backslash is a name's character here.
    EXPECT_EQ(WithSystemSeparators("/music/a\\b.mid"), "/music/a\\b.mid");
#endif
}

}  // namespace
}  // namespace mivo::test
