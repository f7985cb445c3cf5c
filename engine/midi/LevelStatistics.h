// What one file's loudness data look like before and after the rescale:
// per kind the number of values, the largest and how often each value
// occurs. Counted over the conversion itself, from the scan's own lists.
#pragma once

#include "TaskThreads.h"
#include "TextsAndLimits.h"
#include "midi/OffsetLists.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mivo {

// The values a rescale gives: 0 to kFullLevel.
inline constexpr std::size_t kLevelValueCount = kFullLevel + 1;
// The byte values a file can hold where a value belongs. A well-formed file
// holds data bytes below 0x80 there; the scan records what it finds.
inline constexpr std::size_t kByteValueCount = 256;

// One kind's values in one file.
struct KindLevels {
    std::int64_t count = 0;
    // The largest value before the rescale; 0 when there are none.
    int largest = 0;
    // before[v]: how many values were v (0 to 255: see kByteValueCount).
    std::array<std::int64_t, kByteValueCount> before{};
    // after[v]: how many values the rescale makes v.
    std::array<std::int64_t, kLevelValueCount> after{};

    // True when a value of 0x80 or more was found (a malformed file).
    [[nodiscard]] bool HasBytesAboveLevels() const;
};

struct LevelStatistics {
    // By LevelKind number (IndexOf).
    std::array<KindLevels, kLevelKindCount> kinds{};
    // Note-ons the plain square law would have made silent (velocity 0,
    // that is a note-off) and the rescale kept at velocity 1.
    std::int64_t quietNoteOnsKept = 0;

    [[nodiscard]] const KindLevels& operator[](LevelKind kind) const { return kinds[IndexOf(kind)]; }
};

struct CountedConversion {
    // ConvertBuffer's text: empty when the file converts.
    MessageText text;
    // The file's values; all zero unless text is empty.
    LevelStatistics levels;
};

// ConvertBuffer, and the values it found and made: `buffer` is converted in
// place exactly as ConvertBuffer converts it (the arguments are its), and
// the values before are read at the scan's offsets before the rescale; the
// values after follow from them by the rescale's own table.
[[nodiscard]] CountedConversion ConvertAndCount(std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                                                std::size_t threads = 1, Split split = Split::WhenLarge,
                                                const StopAsked& stopAsked = {});

}  // namespace mivo
