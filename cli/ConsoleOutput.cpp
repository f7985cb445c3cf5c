/*
 * On Windows each write asks anew whether the stream is a console, then goes either around the
 * stdio buffer as UTF-16 or through it as bytes; elsewhere the bytes simply go to stdio.
 */
#include "ConsoleOutput.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#endif

namespace mivo::cli {

#ifdef _WIN32

namespace {

// The console behind stream, or null when it is redirected.
HANDLE ConsoleOf(std::FILE* stream)
{
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a file or pipe yields null; the mode
    // itself is not used.
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

std::wstring Utf16Of(std::string_view utf8Text)
{
    const int size = static_cast<int>(utf8Text.size());
    // This first call only measures: the two bytes of "é" give 1.
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), size, out.data(), wide);
    }
    return out;
}

}  // namespace

void WriteText(std::FILE* stream, std::string_view utf8Text)
{
    if (const HANDLE console = ConsoleOf(stream)) {
        // Text still buffered in stream must come out before the direct console write, or the
        // order would change.
        std::fflush(stream);
        const std::wstring wide = Utf16Of(utf8Text);
        DWORD written = 0;
        ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // Binary, so that the bytes are those the Linux build writes.
    _setmode(_fileno(stream), _O_BINARY);
    std::fwrite(utf8Text.data(), 1, utf8Text.size(), stream);
}

#else

void WriteText(std::FILE* stream, std::string_view utf8Text)
{
    // A failure shows only in the stream's error flag, which main checks for stdout.
    std::fwrite(utf8Text.data(), 1, utf8Text.size(), stream);
}

#endif

}  // namespace mivo::cli
