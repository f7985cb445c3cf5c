// The square law of the rescale, value by value.
#include "MidiBytes.h"
#include "midi/LevelRescale.h"
#include "midi/MidiScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mivo::test {
namespace {

// Far too large for the stack.
LevelOffsetLists lists;

// 127 * v^2 / m^2 rounded, evaluated as the double-precision expression.
int Reference(int v, int m)
{
    // Adding 0.5 before the cast truncates rounds to the nearest, as no value is negative: 64
    // against 127 gives 32.25, then 32.
    return static_cast<int>(static_cast<double>(v * v) / static_cast<double>(m * m) * 127.0 + 0.5);
}

TEST(RescaleLevels, MatchesTheDoubleFormulaForEveryValueAndMaximum)
{
    // The lower half holds the volume values and the upper half the note-on velocities, each at
    // index v. RescaleLevels overwrites them in place, so both are filled anew for each m.
    static std::uint8_t buffer[512];
    lists.ReserveFor(sizeof buffer * 3);
    for (int m = 1; m <= 255; ++m) {
        // All kinds are emptied, also the ones not filled below, since the lists are shared with
        // the other test.
        for (const LevelKindRule& rule : kLevelKinds) {
            (lists.*rule.list).count = 0;
        }
        std::vector<std::int32_t> volumes;
        std::vector<std::int32_t> noteOns;
        for (int v = 0; v <= m; ++v) {
            buffer[v] = static_cast<std::uint8_t>(v);
            buffer[256 + v] = static_cast<std::uint8_t>(v);
            volumes.push_back(v);
            noteOns.push_back(256 + v);
        }
        lists.VolumeOffsets.Assign(volumes);
        lists.NoteOnOffsets.Assign(noteOns);
        // No scan runs here, so the largest values are set by hand; m goes past 127 to cover every
        // data byte.
        lists.VolumeOffsets.largest = m;
        lists.NoteOnOffsets.largest = m;
        RescaleLevels(buffer, lists);
        for (int v = 0; v <= m; ++v) {
            SCOPED_TRACE("m=" + std::to_string(m) + " v=" + std::to_string(v));
            ASSERT_EQ(buffer[v], Reference(v, m));
            // Volume may fall to 0, but a sounding note-on must not: 7 against 127 gives 0.39, so
            // volume becomes 0 and the velocity 1.
            ASSERT_EQ(buffer[256 + v], v == 0 ? 0 : std::max(1, Reference(v, m)));
        }
    }
}

TEST(RescaleLevels, KnownValues)
{
    struct Known {
        int m, v, result;
    };
    // Against 127 the law is v * v / 127, so 7 and 8 lie on either side of the rounding: 0.39
    // gives 0 and 0.504 gives 1. Each v must not exceed its m, or the scan would find v as the
    // largest.
    const Known table[] = {{127, 7, 0},  {127, 8, 1},   {127, 16, 2}, {127, 32, 8},  {127, 64, 32},
                           {127, 100, 79}, {127, 110, 95}, {127, 120, 113}, {127, 127, 127}, {64, 7, 2},
                           {64, 32, 32}, {64, 64, 127}, {100, 7, 1},  {100, 64, 52}, {100, 100, 127}};
    for (const Known& k : table) {
        // The largest value of a kind is m; v is rescaled against it.
        const Bytes file = SingleTrack({0x00, 0xB0, 0x07, static_cast<std::uint8_t>(k.m), 0x00, 0xB0, 0x07,
                                        static_cast<std::uint8_t>(k.v)});
        Bytes buffer = Guarded(file);
        SCOPED_TRACE("m=" + std::to_string(k.m) + " v=" + std::to_string(k.v));
        ASSERT_EQ(ScanMidi(buffer.data(), static_cast<std::int32_t>(file.size()), lists), "");
        RescaleLevels(buffer.data(), lists);
        EXPECT_EQ(buffer[file.size() - 1], k.result);
    }
}

}  // namespace
}  // namespace mivo::test
