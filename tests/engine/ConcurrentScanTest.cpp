// The tracks walked in ranges by several threads, and the rescale split over
// them, against the one-thread walk and rescale: on every MIDI file of the
// source tree, on generated multi-track files and on damaged copies of one,
// the same text, the same lists (counts, largest values, every offset in file
// order) and the same bytes. The concurrent walk is forced whatever the size.
#include "MidiBytes.h"
#include "MidiGenerator.h"
#include "TextsAndLimits.h"
#include "WholeFile.h"
#include "midi/MidiScan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// Far too large for the stack.
LevelOffsetLists oneThreadLists;
LevelOffsetLists splitLists;

struct Walked {
    std::string text;
    std::array<std::vector<std::int32_t>, 4> entries;
    std::array<std::int32_t, 4> largest{};
    Bytes bytes;  // after the rescale, when the scan passed
};

// threads 0: the one-thread walk and rescale; otherwise both split.
Walked Walk(const Bytes& file, LevelOffsetLists& lists, std::size_t threads)
{
    Walked walked;
    walked.bytes = Guarded(file);
    const auto size = static_cast<std::int32_t>(file.size());
    walked.text = threads == 0 ? ScanMidi(walked.bytes.data(), size, lists)
                               : ScanMidi(walked.bytes.data(), size, lists, threads, Split::Always);
    const std::array<const OffsetList*, 4> all = {&lists.VolumeOffsets, &lists.ExpressionOffsets,
                                                  &lists.NoteOnOffsets, &lists.NoteOffOffsets};
    for (std::size_t k = 0; k < all.size(); ++k) {
        all[k]->ForEachStretch([&](const std::int32_t* offsets, std::int32_t count) {
            walked.entries[k].insert(walked.entries[k].end(), offsets, offsets + count);
        });
        walked.largest[k] = all[k]->largest;
    }
    if (walked.text.empty()) {
        if (threads == 0) {
            RescaleLevels(walked.bytes.data(), lists);
        } else {
            RescaleLevels(walked.bytes.data(), lists, threads, Split::Always);
        }
    }
    return walked;
}

void ExpectSameAsOneThread(const Bytes& file, const std::string& what,
                           std::initializer_list<std::size_t> threadCounts = {2, 3, 8})
{
    const Walked one = Walk(file, oneThreadLists, 0);
    for (const std::size_t threads : threadCounts) {
        SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
        const Walked split = Walk(file, splitLists, threads);
        EXPECT_EQ(split.text, one.text);
        EXPECT_EQ(split.largest, one.largest);
        EXPECT_TRUE(split.entries == one.entries) << "the lists differ";
        EXPECT_TRUE(split.bytes == one.bytes) << "the bytes differ";
    }
}

TEST(ConcurrentScan, EveryMidiFileOfTheSourceTreeAsTheOneThreadWalk)
{
    int files = 0;
    for (const char* folder : {"tests", "fuzz/corpus"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(MIVO_SOURCE_DIR) / folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".mid") {
                const auto bytes = ReadWholeFile(entry.path().string());
                ASSERT_TRUE(bytes.has_value()) << entry.path();
                ExpectSameAsOneThread(*bytes, entry.path().filename().string());
                ++files;
            }
        }
    }
    EXPECT_GT(files, 0) << "no MIDI file found under " << MIVO_SOURCE_DIR;
}

TEST(ConcurrentScan, GeneratedFilesAsTheOneThreadWalk)
{
    struct Generated {
        std::uint64_t seed;
        std::size_t bytes;
        int channelTracks;
    };
    for (const Generated& g : {Generated{1, 60'000, 16}, Generated{2, 200'000, 3}, Generated{3, 30'000, 1},
                               Generated{4, 120'000, 40}, Generated{5, 5'000, 2}}) {
        const bench::GeneratedFile file = bench::GenerateMidi(g.seed, g.bytes, g.channelTracks);
        ExpectSameAsOneThread(file.bytes, "seed " + std::to_string(g.seed), {2, 3, 4, 8, 64});
        if (g.channelTracks > 1) {
            // Not all left to the one-thread walk: the ranges were walked apart.
            EXPECT_GT(splitLists.NoteOnOffsets.stretches.size(), 1u) << "seed " << g.seed;
        }
    }
}

// Offsets of the chunk headers of a file whose chunks are in order.
std::vector<std::size_t> ChunkStarts(const Bytes& file)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 14; at + 8 <= file.size();) {
        starts.push_back(at);
        at += 8 + (std::size_t{file[at + 4]} << 24 | std::size_t{file[at + 5]} << 16 | std::size_t{file[at + 6]} << 8 |
                   file[at + 7]);
    }
    return starts;
}

// Damage of every kind the split must leave to the one-thread walk, in a
// late track as well as an early one, so that a range other than the first
// meets it.
TEST(ConcurrentScan, DamagedFilesAsTheOneThreadWalk)
{
    const Bytes good = bench::GenerateMidi(7, 80'000, 8).bytes;
    const std::vector<std::size_t> chunks = ChunkStarts(good);
    ASSERT_EQ(chunks.size(), 9u);
    const std::size_t early = chunks[2];
    const std::size_t late = chunks[7];
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    const std::vector<Damage> damages = {
        {"cut inside the last track", [&](Bytes& f) { f.resize(f.size() - 5); }},
        {"cut inside a chunk header", [&](Bytes& f) { f.resize(late + 6); }},
        {"cut just after a chunk name", [&](Bytes& f) { f.resize(late + 4); }},
        {"a byte after the last track", [&](Bytes& f) { f.push_back(0); }},
        {"an early track one byte longer", [&](Bytes& f) { ++f[early + 7]; }},
        {"a late track one byte shorter", [&](Bytes& f) { --f[late + 7]; }},
        {"a late track longer than the file", [&](Bytes& f) { f[late + 4] = 0x7F; }},
        {"a negative track length", [&](Bytes& f) { f[late + 4] = 0x80; }},
        {"a late chunk that is not a track", [&](Bytes& f) { f[late + 3] = 'x'; }},
        {"one track more announced", [&](Bytes& f) { ++f[11]; }},
        {"one track fewer announced", [&](Bytes& f) { --f[11]; }},
        {"format 0 with many tracks", [&](Bytes& f) { f[9] = 0; }},
        {"format 2", [&](Bytes& f) { f[9] = 2; }},
        {"late events that run past their track", [&](Bytes& f) {
             // A meta event of 0x7F bytes in place of the track's first event.
             const std::size_t at = late + 8;
             f[at] = 0x00;
             f[at + 1] = 0xFF;
             f[at + 2] = 0x01;
             f[at + 3] = 0x7F;
         }},
        {"status bytes in place of data bytes late in the file", [&](Bytes& f) {
             for (std::size_t at = late + 20; at < late + 60; ++at) {
                 f[at] |= 0x80;
             }
         }},
    };
    ExpectSameAsOneThread(good, "undamaged");
    for (const Damage& damage : damages) {
        Bytes file = good;
        damage.apply(file);
        ExpectSameAsOneThread(file, damage.what);
    }
}

// No range alone holds more of a kind than a list can, but the file does:
// the limit is met where the one-thread walk meets it.
TEST(ConcurrentScan, AKindOverflowingAcrossRangesIsRefusedAsByTheOneThreadWalk)
{
    const std::size_t perTrack = kOffsetListCapacity / 2 + 1;
    Bytes events = {0x00, 0x90, 0x3C, 0x40};
    events.reserve(perTrack * 3 + 4);
    while (events.size() < perTrack * 3 + 1) {
        Append(events, {0x00, 0x3C, 0x40});
    }
    Bytes file = Header(1, 2);
    Append(file, Track(events));
    Append(file, Track(events));
    const Walked split = Walk(file, splitLists, 2);
    EXPECT_EQ(split.text, kTooManyLevelsText);
    ExpectSameAsOneThread(file, "two tracks of 2^23 + 1 note-ons", {2});
}

}  // namespace
}  // namespace mivo::test
