// Text output on POSIX: the UTF-8 bytes as they are, to a terminal as to a
// file or a pipe.
#include "ConsoleOutput.h"

namespace mivo::cli {

void WriteText(std::FILE* stream, std::string_view utf8Text)
{
    std::fwrite(utf8Text.data(), 1, utf8Text.size(), stream);
}

}  // namespace mivo::cli
