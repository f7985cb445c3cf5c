// Conversions between a Windows code page and UTF-16, the text of the "W"
// functions, through Windows' own tables: the one home of them for the
// engine, the command line and the shell.
#pragma once

#include <string>
#include <string_view>

namespace mivo::platform {

// `text` in `codePage` (CP_ACP, CP_UTF8, ...) as UTF-16; empty for empty.
[[nodiscard]] std::wstring Widened(unsigned codePage, std::string_view text);

// UTF-16 `text` in `codePage`; a character the code page lacks becomes its best
// fit or "?", as in the "A" functions themselves.
[[nodiscard]] std::string Narrowed(unsigned codePage, std::wstring_view text);

}  // namespace mivo::platform
