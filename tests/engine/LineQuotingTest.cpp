// How a path is shown on one line of standard error: ordinary names as they
// are, names that could split the line or reach the terminal quoted, C style.
#include "files/LineQuoting.h"

#include "platform/File.h"

#include <gtest/gtest.h>

namespace mivo::test {
namespace {

TEST(LineQuotingTest, OnlyNamesThatCouldBreakTheLineAreQuoted)
{
    struct Case {
        const char* why;
        std::string_view text;
        std::string_view shown;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"plain", "songs/a.mid", "songs/a.mid"},
        {"spaces", "my songs/a b.mid", "my songs/a b.mid"},
        {"Japanese", "曲/ソ表ッ.mid", "曲/ソ表ッ.mid"},
        {"four-byte character", "\xF0\x9F\x8E\xB9.mid", "\xF0\x9F\x8E\xB9.mid"},
        {"backslashes and quotes inside", "C:\\music\\say \"hi\".mid", "C:\\music\\say \"hi\".mid"},
        {"a newline", "a\nb.mid", "\"a\\nb.mid\""},
        {"each named control", "\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
        {"an escape sequence", "\x1B[31mred.mid", "\"\\033[31mred.mid\""},
        {"DEL", "a\x7F.mid", "\"a\\177.mid\""},
        {"a C1 control, CSI", "a\xC2\x9B" "2J.mid", "\"a\\302\\2332J.mid\""},
        {"NUL inside", "a\0b"sv, "\"a\\000b\""},
        {"quotes and backslashes once quoted", "\"x\\\n", "\"\\\"x\\\\\\n\""},
        {"a leading quote", "\"a\".mid", "\"\\\"a\\\".mid\""},
        {"empty", "", "\"\""},
        {"a byte no UTF-8 has", "a\xFF.mid", "\"a\\377.mid\""},
        {"a lone continuation byte", "a\x80", "\"a\\200\""},
        {"a cut sequence at the end", "\xE6\x9B", "\"\\346\\233\""},
        {"an overlong slash", "\xC0\xAF", "\"\\300\\257\""},
        {"a surrogate", "\xED\xA0\x80", "\"\\355\\240\\200\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\364\\220\\200\\200\""},
        {"Japanese kept inside quotes", "曲\n.mid", "\"曲\\n.mid\""},
        {"Shift_JIS bytes", "\x83\x5C.mid", "\"\\203\\\\.mid\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(QuotedForLine(c.text), c.shown);
    }
}

// The path inside a file error's text is quoted as a path on its own is; the
// message box's text keeps it as it is.
TEST(LineQuotingTest, AFileErrorShowsItsPathQuoted)
{
    const platform::FileException failure(FileErrorCause::DiskFull, "/tmp/a\nb.mid");
    const std::string line = FileErrorForLine(failure);
    EXPECT_NE(line.find("\"/tmp/a\\nb.mid\""), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(std::string(failure.what()).find("/tmp/a\nb.mid"), std::string::npos);
    const platform::FileException plain(FileErrorCause::DiskFull, "/tmp/曲 1.mid");
    EXPECT_STREQ(FileErrorForLine(plain).c_str(), plain.what());
}

}  // namespace
}  // namespace mivo::test
