/*
 * Measures the loudness values of one file and words them as text or JSON. ReadFileLevels loads
 * and converts the file in memory, writes no output, and leaves its counts in a FileLevels that
 * TextReport or JsonReport then turns into a string. An empty `text` there means success, and both
 * reports test it before they read the levels.
 */
#include "run/LevelReport.h"

#include "files/FileTransfer.h"
#include "files/LineQuoting.h"
#include "files/OutputNaming.h"
#include "platform/File.h"

#include <algorithm>
#include <new>

namespace mivo {

namespace {

// The blocks of the sketch, from one eighth to a full cell; a column with
// no value is a space.
constexpr std::array<std::string_view, 8> kSketchBlocks = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

// The columns a terminal gives a text: two for each character outside
// ASCII (the kinds' Japanese names), one for the rest.
std::size_t Columns(std::string_view text)
{
    // Counts UTF-8 bytes, not decoded characters: the first count takes every byte but the
    // continuation bytes, the second adds the lead bytes again. "A" gives 1, a three-byte kanji 1
    // + 1 = 2.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }) +
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0xC0; }));
}

std::string PaddedTo(std::string_view text, std::size_t columns)
{
    std::string padded(text);
    // The min keeps the unsigned subtraction from wrapping; a text already wider than `columns`
    // comes back whole, unpadded.
    padded.append(columns - std::min(columns, Columns(text)), ' ');
    return padded;
}

std::string RightAligned(std::int64_t number, std::size_t width)
{
    const std::string digits = std::to_string(number);
    return std::string(width - std::min(width, digits.size()), ' ') + digits;
}

std::string JsonCounts(std::span<const std::int64_t> counts)
{
    std::string json = "[";
    for (std::size_t v = 0; v < counts.size(); ++v) {
        if (v != 0) {
            json += ", ";
        }
        json += std::to_string(counts[v]);
    }
    return json + "]";
}

std::string JsonKind(const KindLevels& levels)
{
    // The values above the level range are listed only when the file has some, so the length of
    // "before" varies while "after" is always listed whole.
    const std::size_t beforeValues = levels.HasBytesAboveLevels() ? kByteValueCount : kLevelValueCount;
    return "{\"count\": " + std::to_string(levels.count) + ", \"max\": " + std::to_string(levels.largest) +
           ", \"before\": " + JsonCounts(std::span(levels.before).first(beforeValues)) +
           ", \"after\": " + JsonCounts(levels.after) + "}";
}

}  // namespace

FileLevels ReadFileLevels(const std::string& path, LevelOffsetLists& lists, std::size_t threads)
{
    FileLevels file;
    try {
        if (!HasMidiName(path)) {
            file.text = kNotMidiNameText;
            return file;
        }
        OwnedBlock block;
        // The empty argument stands where a run passes its stop question, so the result's
        // `abandoned` is not looked at here.
        const LoadResult loaded = LoadFileWithGuard(path, kGuardSize, block, {}, threads);
        if (!loaded.text.empty()) {
            file.text = loaded.text;
            return file;
        }
        const std::size_t scanThreads = loaded.buffer.size < kConcurrentScanMinBytes ? 1 : threads;
        CountedConversion counted = ConvertAndCount(loaded.buffer.data, loaded.buffer.size, lists, scanThreads);
        // A conversion can fail too: its text lands here, and the levels beside it count only if
        // that text is empty.
        file.text = std::move(counted.text);
        file.levels = counted.levels;
    } catch (const std::bad_alloc&) {
        file.text = kNoMemoryText;
    } catch (const platform::FileException& failure) {
        // The error is kept beside its text for the caller. Exceptions other than these two kinds
        // pass through to the caller.
        file.text = failure.what();
        file.fileError = failure;
    }
    return file;
}

std::string SpreadSketch(std::span<const std::int64_t> counts)
{
    std::array<std::int64_t, kSketchColumns> columns{};
    constexpr std::size_t valuesPerColumn = kLevelValueCount / kSketchColumns;
    for (std::size_t v = 0; v < counts.size(); ++v) {
        // Counts may run past the level range, as those before the conversion can; the min gathers
        // such values in the last column instead of indexing beyond the array.
        columns[std::min(v / valuesPerColumn, kSketchColumns - 1)] += counts[v];
    }
    // This is 0 when nothing was counted, but then every column is 0 and takes the space branch
    // below, so the division is never reached.
    const std::int64_t fullest = *std::max_element(columns.begin(), columns.end());
    std::string sketch;
    for (const std::int64_t column : columns) {
        if (column == 0) {
            sketch += ' ';
            continue;
        }
        // Rounded up, so that a single value among thousands still shows.
        const auto height = static_cast<std::size_t>((column * std::int64_t{kSketchBlocks.size()} + fullest - 1) / fullest);
        // Height runs from 1 to 8, hence the minus one. With a fullest column of 1000, a column of
        // 1 gives (8 + 999) / 1000 = 1, the lowest block, and 1000 gives 8999 / 1000 = 8, the full
        // one.
        sketch += kSketchBlocks[height - 1];
    }
    return sketch;
}

std::string TextReport(std::string_view pathForLine, std::string_view failureText, const FileLevels& file,
                       const ShownTexts& shown)
{
    // `file.text` only decides that the file failed; the words printed are the caller's
    // `failureText`.
    if (!file.text.empty()) {
        return std::string(pathForLine) + ": " + std::string(failureText) + "\n";
    }
    // The widths are taken over all kinds before a line is built, so that the counts and sketches
    // line up.
    std::size_t nameColumns = 0;
    std::size_t countWidth = 1;
    for (const ReportedKind& kind : kReportedKinds) {
        nameColumns = std::max(nameColumns, Columns(shown(kind.text)));
        countWidth = std::max(countWidth, std::to_string(file.levels[kind.kind].count).size());
    }
    std::string report = std::string(pathForLine) + "\n";
    for (const ReportedKind& kind : kReportedKinds) {
        const KindLevels& levels = file.levels[kind.kind];
        report += "  " + PaddedTo(shown(kind.text), nameColumns) + "  " + std::string(shown(kLevelCountText)) + " " +
                  RightAligned(levels.count, countWidth) + "  " + std::string(shown(kLevelLargestText)) + " " +
                  RightAligned(levels.largest, 3) + "  " + std::string(shown(kLevelsBeforeText)) + " |" +
                  SpreadSketch(levels.before) + "|  " + std::string(shown(kLevelsAfterText)) + " |" +
                  SpreadSketch(levels.after) + "|\n";
    }
    if (file.levels.quietNoteOnsKept != 0) {
        report += "  " + std::string(shown(kQuietNoteOnsKeptText)) + ": " +
                  std::to_string(file.levels.quietNoteOnsKept) + "\n";
    }
    return report;
}

std::string JsonReport(std::string_view pathText, std::string_view result, const FileLevels& file)
{
    // Path and result are given for a failed file too; "kinds" is added only on success.
    std::string json = "{\"path\": " + JsonQuoted(pathText) + ", \"result\": " + JsonQuoted(result);
    if (file.text.empty()) {
        json += ", \"kinds\": {";
        for (std::size_t k = 0; k < kReportedKinds.size(); ++k) {
            json += (k == 0 ? "" : ", ") + JsonQuoted(kReportedKinds[k].jsonName) + ": " +
                    JsonKind(file.levels[kReportedKinds[k].kind]);
        }
        json += "}";
    }
    return json + "}\n";
}

}  // namespace mivo
