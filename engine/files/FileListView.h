// What the window's file list shows, decided without a window: a row's text,
// the list's height in whole rows, and the list left by removing rows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// A listed path (UTF-8) as its row reads: the file's name first, then
// kRowFolderSeparator and the folder it is in, so that rows of long paths
// in one folder differ where they begin and the name is never scrolled out
// of sight. A path without a folder, or ending in a separator, reads as it is.
[[nodiscard]] std::string RowText(std::string_view path);

// The height of a list given `room`: its frame (borders and any horizontal
// scroll bar) and as many whole rows of `rowPitch` as fit, at least one, so
// that the list never shows part of a row.
[[nodiscard]] int WholeRowsHeight(int room, int frame, int rowPitch);

// `paths` without the rows `removed` (positions in it, in any order; those
// past its end are ignored), and the row to select afterwards: the one that
// followed the first removed row, or the new last when none followed;
// nothing when the list is left empty or no row was removed.
struct RowsRemoved {
    std::vector<std::string> paths;
    std::optional<std::size_t> selectAfter;
};
[[nodiscard]] RowsRemoved RemoveRows(std::vector<std::string> paths, std::span<const std::size_t> removed);

}  // namespace mivo
