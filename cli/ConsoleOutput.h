// Where mivo-convert's texts go: the program's texts are UTF-8 (paths inside
// them converted by the engine), and they reach the reader as UTF-8 bytes,
// or, in a Windows console, as the characters themselves.
#pragma once

#include <cstdio>
#include <string_view>

namespace mivo::cli {

// Writes utf8Text to stream (stdout or stderr). On Windows a console gets it
// through WriteConsoleW, whatever the console's code page; a file or a pipe
// gets the UTF-8 bytes unchanged, with no CR added before LF.
void WriteText(std::FILE* stream, std::string_view utf8Text);

}  // namespace mivo::cli
