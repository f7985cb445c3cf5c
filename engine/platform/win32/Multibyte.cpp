#include "platform/Multibyte.h"

#include "platform/win32/WideText.h"

#include <windows.h>

namespace mivo::platform {

namespace {

// The code page of the "A" functions: the system's ANSI code page, or UTF-8
// when the manifest asks for it and Windows honours it. The C runtime's
// locale is no guide: under the manifest msvcrt still reports the system's
// code page (932 on a Japanese system) while the paths are UTF-8, and the
// name ッ\x.mid (ッ is E3 83 83 in UTF-8) stepped by code page 932 rules
// would take the last 0x83 and the backslash after it for one character.
UINT PathCodePage()
{
    static const UINT codePage = ::GetACP();
    return codePage;
}

bool IsContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// A well-formed UTF-8 sequence's length, or 1 for a byte that starts none.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    if (length == 1 || at + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuationByte(static_cast<unsigned char>(text[at + i]))) {
            return 1;
        }
    }
    return length;
}

}  // namespace

std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    if (PathCodePage() == CP_UTF8) {
        return Utf8CharacterLength(text, at);
    }
    // A lead byte at the very end, or before a NUL, stands alone.
    if (::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[at])) && at + 1 < text.size() && text[at + 1] != '\0') {
        return 2;
    }
    return 1;
}

std::string PathAsText(const std::string& path)
{
    if (PathCodePage() == CP_UTF8) {
        return path;
    }
    return Narrowed(CP_UTF8, Widened(CP_ACP, path));
}

}  // namespace mivo::platform
