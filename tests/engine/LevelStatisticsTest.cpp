// Each kind's values before and after, counted over the conversion of
// hand-made files: what is counted, what the rescale makes of it, and that
// the bytes converted are those of the plain conversion.
#include "MidiBytes.h"
#include "WorkedSong.h"
#include "midi/ConvertBuffer.h"
#include "midi/LevelStatistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <numeric>

namespace mivo::test {
namespace {

// Reused from file to file, as a run's worker reuses its own.
LevelOffsetLists lists;

struct Counted {
    CountedConversion counted;
    Bytes converted;  // the file's bytes afterwards
};

Counted Count(const Bytes& file, std::size_t threads = 1, Split split = Split::WhenLarge)
{
    Bytes buffer = Guarded(file);
    Counted result{ConvertAndCount(buffer.data(), static_cast<std::int32_t>(file.size()), lists, threads, split),
                   {}};
    result.converted.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(file.size()));
    return result;
}

// The values that occur, with how often: {value, times}.
using Spread = std::map<int, std::int64_t>;

template <std::size_t N>
Spread SpreadOf(const std::array<std::int64_t, N>& counts)
{
    Spread spread;
    for (std::size_t v = 0; v < N; ++v) {
        if (counts[v] != 0) {
            spread[static_cast<int>(v)] = counts[v];
        }
    }
    return spread;
}

TEST(ConvertAndCount, WorkedSongCountsEachKindBeforeAndAfter)
{
    const Counted result = Count(WorkedSong());
    ASSERT_EQ(result.counted.text, "");
    // The same conversion: the bytes are those ConvertBuffer writes.
    EXPECT_EQ(result.converted, ConvertedWorkedSong());
    const LevelStatistics& levels = result.counted.levels;
    EXPECT_EQ(levels[LevelKind::NoteOn].count, 2);
    EXPECT_EQ(levels[LevelKind::NoteOn].largest, 100);
    EXPECT_EQ(SpreadOf(levels[LevelKind::NoteOn].before), (Spread{{80, 1}, {100, 1}}));
    EXPECT_EQ(SpreadOf(levels[LevelKind::NoteOn].after), (Spread{{81, 1}, {127, 1}}));
    EXPECT_EQ(levels[LevelKind::NoteOff].largest, 64);
    EXPECT_EQ(SpreadOf(levels[LevelKind::NoteOff].before), (Spread{{32, 1}, {64, 1}}));
    EXPECT_EQ(SpreadOf(levels[LevelKind::NoteOff].after), (Spread{{32, 1}, {127, 1}}));
    for (const LevelKind none : {LevelKind::Volume, LevelKind::Expression}) {
        EXPECT_EQ(levels[none].count, 0);
        EXPECT_EQ(levels[none].largest, 0);
        EXPECT_EQ(SpreadOf(levels[none].before), Spread{});
        EXPECT_EQ(SpreadOf(levels[none].after), Spread{});
    }
    EXPECT_EQ(levels.quietNoteOnsKept, 0);
}

TEST(ConvertAndCount, ControllersOverTracksAndChannelsWithRunningStatus)
{
    // Controller 7 on two channels and two tracks, controller 11 under
    // running status, and controller 10 (pan), which is no kind of its own.
    const Bytes file = Smf(1, {{0x00, 0xB0, 0x07, 0x64, 0x00, 0x07, 0x32, 0x00, 0x0A, 0x7F, 0x00, 0x0B, 0x50},
                               {0x00, 0xB3, 0x07, 0x64, 0x00, 0xB3, 0x0B, 0x28, 0x00, 0xFF, 0x2F, 0x00}});
    const LevelStatistics levels = Count(file).counted.levels;
    EXPECT_EQ(levels[LevelKind::Volume].count, 3);
    EXPECT_EQ(SpreadOf(levels[LevelKind::Volume].before), (Spread{{50, 1}, {100, 2}}));
    // 50 against 100: 127 / 4 = 31.75.
    EXPECT_EQ(SpreadOf(levels[LevelKind::Volume].after), (Spread{{32, 1}, {127, 2}}));
    EXPECT_EQ(levels[LevelKind::Expression].count, 2);
    EXPECT_EQ(levels[LevelKind::Expression].largest, 80);
    EXPECT_EQ(SpreadOf(levels[LevelKind::Expression].after), (Spread{{32, 1}, {127, 1}}));
}

TEST(ConvertAndCount, QuietNoteOnsKeptAtOneAreCountedButSilentOnesAndNoteOffsAreNot)
{
    // Against 127, velocities 1 to 7 would become 0; a note-on of velocity 0
    // is a note-off already and stays 0, and a quiet note-off may become 0.
    const Bytes file = SingleTrack({0x00, 0x90, 0x3C, 0x7F, 0x00, 0x3C, 0x07, 0x00, 0x3C, 0x01, 0x00, 0x3C, 0x00,
                                    0x00, 0x3C, 0x08, 0x00, 0x80, 0x3C, 0x7F, 0x00, 0x3C, 0x03});
    const Counted result = Count(file);
    const LevelStatistics& levels = result.counted.levels;
    EXPECT_EQ(levels.quietNoteOnsKept, 2);
    EXPECT_EQ(SpreadOf(levels[LevelKind::NoteOn].after), (Spread{{0, 1}, {1, 3}, {127, 1}}));
    EXPECT_EQ(SpreadOf(levels[LevelKind::NoteOff].after), (Spread{{0, 1}, {127, 1}}));
}

TEST(ConvertAndCount, DataByteAboveTheLevelsIsCountedAndNamedAsLargest)
{
    // The scan records a velocity byte of 0xC8 as it stands: it is the
    // largest, and 100 against 200 becomes 32.
    const Counted result = Count(SingleTrack({0x00, 0x90, 0x3C, 0xC8, 0x00, 0x90, 0x3C, 0x64}));
    const KindLevels& noteOns = result.counted.levels[LevelKind::NoteOn];
    EXPECT_EQ(noteOns.largest, 200);
    EXPECT_TRUE(noteOns.HasBytesAboveLevels());
    EXPECT_EQ(SpreadOf(noteOns.before), (Spread{{100, 1}, {200, 1}}));
    EXPECT_EQ(SpreadOf(noteOns.after), (Spread{{32, 1}, {127, 1}}));
    EXPECT_FALSE(result.counted.levels[LevelKind::NoteOff].HasBytesAboveLevels());
}

TEST(ConvertAndCount, FileThatDoesNotConvertGivesItsTextNoCountsAndItsBytesUnchanged)
{
    // The track claims one byte more than it holds.
    Bytes file = WorkedSong();
    file[21] += 1;
    const Counted result = Count(file);
    EXPECT_EQ(result.counted.text, kBadDataText);
    EXPECT_EQ(result.converted, file);
    for (const KindLevels& kind : result.counted.levels.kinds) {
        EXPECT_EQ(kind.count, 0);
        EXPECT_EQ(std::accumulate(kind.before.begin(), kind.before.end(), std::int64_t{0}), 0);
    }
}

TEST(ConvertAndCount, TracksSplitOverThreadsCountAsOneThreadDoes)
{
    // Four tracks walked in ranges: the lists come in stretches, and every
    // stretch is counted once.
    const Bytes track = {0x00, 0x90, 0x3C, 0x64, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xB0, 0x07, 0x50, 0x00, 0x90, 0x3E, 0x05};
    const Bytes file = Smf(1, {track, track, track, track});
    const Counted one = Count(file);
    const Counted split = Count(file, 4, Split::Always);
    ASSERT_EQ(split.counted.text, "");
    ASSERT_GT(lists.NoteOnOffsets.stretches.size(), 1u);
    EXPECT_EQ(split.converted, one.converted);
    for (std::size_t k = 0; k < kLevelKindCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(split.counted.levels.kinds[k].before, one.counted.levels.kinds[k].before);
        EXPECT_EQ(split.counted.levels.kinds[k].after, one.counted.levels.kinds[k].after);
    }
    EXPECT_EQ(one.counted.levels[LevelKind::NoteOn].count, 8);
    EXPECT_EQ(split.counted.levels.quietNoteOnsKept, 4);
}

}  // namespace
}  // namespace mivo::test
