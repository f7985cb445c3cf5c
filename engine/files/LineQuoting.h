// Texts that name a path on one line of a log (mivo-convert's standard
// error): a name may hold any byte but '/' and NUL, so a newline in it would
// split the line in two, and an escape sequence would reach the terminal.
#pragma once

#include "platform/File.h"

#include <string>
#include <string_view>

namespace mivo {

// text (UTF-8) as it goes on one line. An ordinary text stays as it is,
// Japanese, spaces, backslashes and all. A text is quoted when it holds a
// control character (C0, DEL or C1), a byte that is not part of valid UTF-8,
// or when it is empty or begins with '"' (so that a line's quoted form is
// never taken for a name): then it is put in double quotes, C style, with
// \\ and \" for the backslash and the quote, \a \b \t \n \v \f \r for those
// controls and \ooo (octal) for every other control byte and every byte of
// invalid UTF-8; valid characters other than controls stay as they are.
[[nodiscard]] std::string QuotedForLine(std::string_view text);

// text (UTF-8) as a JSON string, in its quotes: '"' and '\\' escaped, every
// control character (C0, DEL, C1) as \uXXXX, and each byte of invalid UTF-8
// as U+FFFD, so that the line is valid JSON whatever bytes a name holds.
[[nodiscard]] std::string JsonQuoted(std::string_view text);

// The path as a line shows it: the path as text, quoted for the line.
[[nodiscard]] std::string PathForLine(const std::string& path);

// The file error's text with its path quoted for the line, as mivo-convert's
// standard error shows it (what() has the path as it is, for a message box).
[[nodiscard]] std::string FileErrorForLine(const platform::FileException& failure);

}  // namespace mivo
