/*
 * Both conversions measure first, then fill a string of exactly that size; a failed measurement
 * yields an empty string.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

namespace mivo::platform {

std::wstring Widened(unsigned codePage, std::string_view text)
{
    const int size = static_cast<int>(text.size());
    // With an explicit size, no terminating NUL is added to the count: the UTF-8 bytes E3 83 83
    // give 1.
    const int wide = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) {
        ::MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), wide);
    }
    return out;
}

std::string Narrowed(unsigned codePage, std::wstring_view text)
{
    const int size = static_cast<int>(text.size());
    // CP_UTF8 requires the last two arguments to be null, or the call fails.
    const int narrow = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(narrow > 0 ? narrow : 0), '\0');
    if (narrow > 0) {
        ::WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), narrow, nullptr, nullptr);
    }
    return out;
}

}  // namespace mivo::platform
