#include "files/FileListView.h"

#include "TextsAndLimits.h"
#include "platform/PathRules.h"

#include <algorithm>

namespace mivo {

std::string RowText(std::string_view path)
{
    // UTF-8: a separator byte is always a character of its own.
    std::size_t separator = path.size();
    while (separator > 0 && !platform::IsPathSeparator(path[separator - 1])) {
        --separator;
    }
    if (separator == 0 || separator == path.size()) {
        return std::string(path);
    }
    const std::string_view name = path.substr(separator);
    std::string_view folder = path.substr(0, separator - 1);
    // A root ("/", "C:\") keeps its separator: without it "C:" would be the
    // drive's current folder.
    if (folder.empty() || folder.back() == ':') {
        folder = path.substr(0, separator);
    }
    std::string row(name);
    row += kRowFolderSeparator;
    row += folder;
    return row;
}

int WholeRowsHeight(int room, int frame, int rowPitch)
{
    if (rowPitch <= 0) {
        return room;
    }
    const int rows = std::max(1, (room - frame) / rowPitch);
    return frame + rows * rowPitch;
}

RowsRemoved RemoveRows(std::vector<std::string> paths, std::span<const std::size_t> removed)
{
    std::vector<bool> gone(paths.size(), false);
    std::optional<std::size_t> first;
    for (const std::size_t row : removed) {
        if (row < paths.size()) {
            gone[row] = true;
            first = std::min(first.value_or(row), row);
        }
    }
    RowsRemoved left;
    if (!first) {
        left.paths = std::move(paths);
        return left;
    }
    for (std::size_t row = 0; row < paths.size(); ++row) {
        if (!gone[row]) {
            left.paths.push_back(std::move(paths[row]));
        }
    }
    // Every row before the first removed one stays, so the row that
    // followed it now stands at its place.
    if (!left.paths.empty()) {
        left.selectAfter = std::min(*first, left.paths.size() - 1);
    }
    return left;
}

}  // namespace mivo
