#include "midi/LevelStatistics.h"

#include "midi/ConvertBuffer.h"
#include "midi/LevelRescale.h"

#include <algorithm>

namespace mivo {

namespace {

// How often each byte value occurs at the list's offsets.
std::array<std::int64_t, kByteValueCount> ValuesAt(const std::uint8_t* buffer, const OffsetList& list)
{
    std::array<std::int64_t, kByteValueCount> values{};
    list.ForEachOffset([&](std::int32_t offset) { ++values[buffer[offset]]; });
    return values;
}

int LargestOf(const std::array<std::int64_t, kByteValueCount>& values)
{
    for (std::size_t v = values.size(); v-- > 0;) {
        if (values[v] != 0) {
            return static_cast<int>(v);
        }
    }
    return 0;
}

// One kind's values before, and where the rescale of the list takes them.
KindLevels CountKind(const std::uint8_t* buffer, const OffsetList& list, bool keepsAudible)
{
    KindLevels kind;
    kind.before = ValuesAt(buffer, list);
    kind.count = list.count;
    kind.largest = LargestOf(kind.before);
    const auto table = RescaleTable(list.largest, keepsAudible);
    // Only values up to the largest occur, and the table takes those to
    // 0 .. kFullLevel.
    for (std::size_t v = 0; v <= static_cast<std::size_t>(kind.largest); ++v) {
        kind.after[table[v]] += kind.before[v];
    }
    return kind;
}

// The note-ons that the table without the audible rule takes to 0 from a
// value that was not 0.
std::int64_t QuietNoteOnsKept(const KindLevels& noteOns, std::int32_t largest)
{
    const auto plain = RescaleTable(largest, false);
    std::int64_t kept = 0;
    for (std::size_t v = 1; v < kByteValueCount; ++v) {
        if (plain[v] == 0) {
            kept += noteOns.before[v];
        }
    }
    return kept;
}

LevelStatistics CountLevels(const std::uint8_t* buffer, const LevelOffsetLists& lists)
{
    LevelStatistics levels;
    for (const LevelKindRule& rule : kLevelKinds) {
        levels.kinds[IndexOf(rule.kind)] = CountKind(buffer, lists.*rule.list, rule.keepsAudible);
    }
    levels.quietNoteOnsKept = QuietNoteOnsKept(levels[LevelKind::NoteOn], lists.NoteOnOffsets.largest);
    return levels;
}

}  // namespace

bool KindLevels::HasBytesAboveLevels() const
{
    return largest >= static_cast<int>(kLevelValueCount);
}

CountedConversion ConvertAndCount(std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                                  std::size_t threads, Split split, const StopAsked& stopAsked)
{
    CountedConversion counted;
    counted.text = ConvertBuffer(buffer, size, lists, threads, split, stopAsked,
                                 [&counted](const std::uint8_t* scanned, const LevelOffsetLists& found) {
                                     counted.levels = CountLevels(scanned, found);
                                 });
    if (!counted.text.empty()) {
        counted.levels = {};
    }
    return counted;
}

}  // namespace mivo
