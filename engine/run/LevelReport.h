// A look at files' loudness data before converting them: each file read and
// converted in memory as a run would, nothing written, and what it holds told
// as a person reads it or as one JSON object a line for scripts.
#pragma once

#include "TextsAndLimits.h"
#include "language/MessageCatalog.h"
#include "midi/LevelStatistics.h"
#include "platform/File.h"
#include "run/KindSummary.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivo {

// One file's loudness data, or why it would not convert.
struct FileLevels {
    // The text a run would give for the file: empty when it would convert.
    MessageText text;
    // Its values when text is empty.
    LevelStatistics levels;
    // The file's file error, when it failed with one (text is then its
    // what()).
    std::optional<platform::FileException> fileError;
};

// Reads the file at `path` as a run reads it (its name, its bytes) and
// converts it in memory, through `lists`, with `threads` for a large file.
// Nothing is written.
[[nodiscard]] FileLevels ReadFileLevels(const std::string& path, LevelOffsetLists& lists, std::size_t threads = 1);

// The values of `counts` in one line of kSketchColumns block characters,
// each column the values of its stretch of 0 .. kFullLevel (bytes above it in
// the last), its height how many they are against the fullest column's; a
// column with any value shows at least the lowest block.
inline constexpr std::size_t kSketchColumns = 16;
[[nodiscard]] std::string SpreadSketch(std::span<const std::int64_t> counts);

// A file's report as a person reads it: the path (UTF-8, as a line shows it),
// then a line for each kind with its count, its largest value and the
// sketches of its values before and after, and the note-ons kept at 1 when
// there are any; or the path and the file's text on one line.
[[nodiscard]] std::string TextReport(std::string_view pathForLine, std::string_view failureText,
                                     const FileLevels& file, const ShownTexts& shown);

// A file's report as one JSON object on one line, ending in a newline:
// {"path": ..., "result": "", "kinds": {"volume": {"count": N, "max": M,
// "before": [...], "after": [...]}, ...}}, or with the file's text as "result"
// and no "kinds" when it would not convert. "before" and "after" hold the
// count of each value 0 to 127; "before" holds 256 when the file has data
// bytes above 127. `pathText` and `result` are UTF-8; a byte of invalid
// UTF-8 is written as U+FFFD.
[[nodiscard]] std::string JsonReport(std::string_view pathText, std::string_view result, const FileLevels& file);

}  // namespace mivo
