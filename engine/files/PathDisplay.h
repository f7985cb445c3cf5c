// How the window writes a path: with the system's own separator, and
// shortened in the middle where the whole is too wide for its place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mivo {

// path with every separator written as the system writes it. Windows takes a
// slash as a separator too, and a folder given as "C:/songs" would otherwise
// list its files as "C:/songs\a.mid"; elsewhere the path is returned as it is.
// A slash is never the second byte of a double-byte character, so the bytes
// need no stepping.
[[nodiscard]] std::string WithSystemSeparators(std::string path);

// text (UTF-8) as it is when fits(text), else its start and its end with
// kEllipsis between them: the longest such form that fits, never splitting a
// character, keeping the last component (the file's name) whole as long as
// that and the ellipsis fit, and then as much of the start as of the end.
// Where the name and the ellipsis do not fit, the name alone is shortened in
// its middle, its start and its end kept alike. fits must hold for a text
// whenever it holds for a longer one with the same start and end; when not
// even the ellipsis fits, the ellipsis is returned.
[[nodiscard]] std::string ShortenInMiddle(std::string_view text,
                                          const std::function<bool(std::string_view)>& fits);

// text (UTF-8) in lines that each fit, joined by "\n": a line breaks after a
// space or a path separator where one lets it fit, else between characters,
// so that a path without spaces wraps at its folders and its last component
// (the file's name) stays on one line wherever a line can hold it. The
// spaces a line breaks at are dropped; the text's own line breaks are kept.
// A line holds at least one character, whatever fits says.
[[nodiscard]] std::string WrapToFit(std::string_view text, const std::function<bool(std::string_view)>& fits);

}  // namespace mivo
