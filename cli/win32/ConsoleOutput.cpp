// Text output on Windows: a console gets the characters, whatever its code
// page; a file or a pipe the UTF-8 bytes.
#include "ConsoleOutput.h"

#include "platform/win32/WideText.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

namespace mivo::cli {

namespace {

// The console behind stream, or null when it is redirected.
HANDLE ConsoleOf(std::FILE* stream)
{
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

void WriteText(std::FILE* stream, std::string_view utf8Text)
{
    if (const HANDLE console = ConsoleOf(stream)) {
        std::fflush(stream);
        const std::wstring wide = platform::Widened(CP_UTF8, utf8Text);
        DWORD written = 0;
        ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // Binary, so that the bytes are those the Linux build writes.
    _setmode(_fileno(stream), _O_BINARY);
    std::fwrite(utf8Text.data(), 1, utf8Text.size(), stream);
}

}  // namespace mivo::cli
