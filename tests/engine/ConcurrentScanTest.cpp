// The tracks walked in ranges by several threads, and the rescale split over
// them, against the one-thread walk and rescale: on every MIDI file of the
// source tree, on generated multi-track files and on damaged copies of one,
// the same text, the same lists (counts, largest values, every offset in file
// order) and the same bytes; and one track split among threads likewise. The
// concurrent walk is forced whatever the size.
#include "MidiBytes.h"
#include "MidiGenerator.h"
#include "TextsAndLimits.h"
#include "WholeFile.h"
#include "midi/MidiScan.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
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
        all[k]->ForEachOffset([&](std::int32_t offset) { walked.entries[k].push_back(offset); });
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

// A file of one track holding the events of every track of `file` (a
// format-1 file), in their order.
Bytes OneTrackOf(const Bytes& file)
{
    Bytes events;
    for (const std::size_t chunk : ChunkStarts(file)) {
        const std::size_t length = std::size_t{file[chunk + 4]} << 24 | std::size_t{file[chunk + 5]} << 16 |
                                   std::size_t{file[chunk + 6]} << 8 | file[chunk + 7];
        events.insert(events.end(), file.begin() + static_cast<std::ptrdiff_t>(chunk + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(chunk + 8 + length));
    }
    return Concat({Header(0, 1), Track(events)});
}

// `count` note-ons in running status after one with its status: data bytes
// only, where a walk started among them cannot tell their status.
Bytes RunningNotes(std::size_t count)
{
    Bytes events = {0x00, 0x90, 0x3C, 0x40};
    for (std::size_t n = 1; n < count; ++n) {
        Append(events, {0x00, static_cast<std::uint8_t>(0x30 + n % 64), static_cast<std::uint8_t>(1 + n % 120)});
    }
    return events;
}

// `count` events of all four kinds and program changes, each with its status
// and values below 0x60, some after two-byte delta times: events of
// several lengths, as in real files, so that a walk started out of step
// soon falls into step.
Bytes Notes(std::size_t count)
{
    Bytes events;
    for (std::size_t n = 0; n < count; ++n) {
        if (n % 7 == 3) {
            Append(events, {0x83, 0x60});
        } else {
            events.push_back(0x00);
        }
        const auto channel = static_cast<std::uint8_t>(n % 16);
        const auto value = static_cast<std::uint8_t>(1 + n % 0x5F);
        switch (n % 5) {
        case 0: Append(events, {static_cast<std::uint8_t>(0x90 | channel), 0x3C, value}); break;
        case 1: Append(events, {static_cast<std::uint8_t>(0x80 | channel), 0x3C, value}); break;
        case 2: Append(events, {static_cast<std::uint8_t>(0xB0 | channel), 0x07, value}); break;
        case 3: Append(events, {static_cast<std::uint8_t>(0xB0 | channel), 0x0B, value}); break;
        default: Append(events, {static_cast<std::uint8_t>(0xC0 | channel), 0x05}); break;
        }
    }
    return events;
}

// Bytes that a walk started among them reads as channel events of every
// kind with louder values than the file's own: inside a sysex or meta event,
// they must neither be recorded nor raise a largest value.
Bytes LookAlikeEvents(std::size_t bytes)
{
    Bytes look;
    while (look.size() < bytes) {
        Append(look, {0x00, 0x90, 0x3C, 0x7F, 0x00, 0x80, 0x3C, 0x7E, 0x00, 0xB0, 0x07, 0x7D, 0x00, 0xB0, 0x0B, 0x7C});
    }
    look.resize(bytes);
    return look;
}

// A length event (sysex F0 or meta FF 01) around `body`.
Bytes LengthEvent(std::uint8_t status, const Bytes& body)
{
    Bytes event = {0x00, status};
    if (status == 0xFF) {
        event.push_back(0x01);
    }
    std::vector<std::uint8_t> length;
    for (std::size_t v = body.size(); ; v >>= 7) {
        length.insert(length.begin(), static_cast<std::uint8_t>((v & 0x7F) | (length.empty() ? 0 : 0x80)));
        if (v < 0x80) {
            break;
        }
    }
    Append(event, length);
    Append(event, body);
    return event;
}

// One-track files whose parts, split among threads at even offsets, start
// walking where the one-thread walk is not between events or has a running
// status they cannot know. Each either joins where the parts agree, or has
// the walk before a part go on over it, or (failing) is left to the
// one-thread walk; all give the one-thread walk's text, lists and bytes.
// `outcome`: how a split in two ends.
TEST(ConcurrentScan, OneTrackSplitAmongThreadsAsTheOneThreadWalk)
{
    const Bytes before = Notes(2000);
    // How the split in two ends: the parts' walks joined, the first going
    // on over the second, or the one-thread walk taking the file.
    enum class Outcome { Joined, WentOn, OneThread };
    using enum Outcome;
    struct Case {
        const char* what;
        Bytes events;
        Outcome outcome;
    };
    const auto around = [&](const Bytes& middle) { return Concat({before, middle, before}); };
    const Bytes endOfTrack = {0x00, 0xFF, 0x2F, 0x00};
    const auto window = static_cast<std::size_t>(kTrackSplitAgreementBytes);
    const std::vector<Case> cases = {
        {"the middle inside a sysex of look-alike events", around(LengthEvent(0xF0, LookAlikeEvents(3000))), Joined},
        {"the middle inside a meta event of look-alike events", around(LengthEvent(0xFF, LookAlikeEvents(3001))),
         Joined},
        {"the middle inside a sysex longer than the comparison window",
         around(LengthEvent(0xF0, LookAlikeEvents(3 * window))), WentOn},
        {"the middle inside running status, a status soon after",
         Concat({Notes(10), RunningNotes(2000), {0x00, 0xB0, 0x07, 0x50}, Notes(100)}), Joined},
        {"the middle inside running status longer than the comparison window",
         Concat({RunningNotes(window), {0x00, 0xB0, 0x07, 0x50}, Notes(100)}), WentOn},
        {"a walk that fails after the middle: a meta event past the end",
         Concat({Notes(3000), {0x00, 0xFF, 0x01, 0x7F, 0x00}}), OneThread},
        {"a walk that fails after the middle: an event past the track", Concat({Notes(3000), {0x00, 0x90}}),
         OneThread},
        {"a walk that fails just after the start", Concat({{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F}, Notes(3000)}),
         OneThread},
        {"events after an end of track", Concat({Notes(3000), endOfTrack, Notes(10)}), Joined},
        {"running status from the very start", Concat({{0x00, 0x3C, 0x40}, Notes(3000)}), Joined},
    };
    for (const Case& c : cases) {
        Bytes file = Concat({Header(0, 1), Track(c.events)});
        ExpectSameAsOneThread(file, c.what, {2, 3, 4, 8, 64});
        // Where the two parts agree, each gives a stretch; where they never
        // do, the first part's walk goes on over the second's.
        Walk(file, splitLists, 2);
        const std::size_t stretches = c.outcome == Joined ? 2 : c.outcome == WentOn ? 1 : 0;
        EXPECT_EQ(splitLists.NoteOnOffsets.stretches.size(), stretches) << c.what;
    }
    // A track shorter or longer than its chunk says, and a format-1 file of
    // one track.
    Bytes shortTrack = Concat({Header(0, 1), Track(RunningNotes(3000))});
    ++shortTrack[21];
    ExpectSameAsOneThread(shortTrack, "a track that runs past the file");
    Bytes longTrack = Concat({Header(0, 1), Track(RunningNotes(3000))});
    --longTrack[21];
    ExpectSameAsOneThread(longTrack, "a byte after the track");
    ExpectSameAsOneThread(Concat({Header(1, 1), Track(RunningNotes(3000))}), "format 1, one track");
}

// Generated files of every kind of event, their tracks joined into one.
TEST(ConcurrentScan, GeneratedFilesOfOneTrackAsTheOneThreadWalk)
{
    for (const std::uint64_t seed : {11, 12, 13}) {
        const Bytes file = OneTrackOf(bench::GenerateMidi(seed, 150'000, 16).bytes);
        ExpectSameAsOneThread(file, "seed " + std::to_string(seed), {2, 3, 4, 8, 15, 64});
        EXPECT_GT(splitLists.NoteOnOffsets.stretches.size(), 1u) << "seed " << seed;
    }
}

// Files of several stop-check slices: one long track (split among threads by
// speculation) and eight tracks (walked in ranges).
std::vector<std::pair<std::string, Bytes>> FilesOfSeveralSlices()
{
    Bytes events = {0x00, 0x90, 0x3C, 0x40};
    const auto bytes = static_cast<std::size_t>(3 * kStopCheckBytes + 12345);
    events.reserve(bytes + 8);
    for (std::uint8_t v = 0; events.size() < bytes; ++v) {
        // Running status, and a text event now and then that may straddle a
        // slice's end.
        Append(events, {0x00, 0x3C, static_cast<std::uint8_t>(v & 0x7F)});
        if (v == 0) {
            Append(events, {0x00, 0xFF, 0x01, 0x05, 't', 'e', 'x', 't', 's'});
        }
    }
    Append(events, {0x00, 0xFF, 0x2F, 0x00});
    Bytes one = Header(0, 1);
    Append(one, Track(events));
    return {{"one long track", one},
            {"eight tracks", bench::GenerateMidi(9, static_cast<std::size_t>(3 * kStopCheckBytes), 8).bytes}};
}

// A scan and rescale that are asked whether to stop, and never are, give
// what the ones that are never asked give; and they are asked.
TEST(StopAskedScan, AScanThatGoesOnIsTheScanThatIsNeverAsked)
{
    for (const auto& [what, file] : FilesOfSeveralSlices()) {
        const Walked plain = Walk(file, oneThreadLists, 0);
        ASSERT_EQ(plain.text, "") << what;
        for (const std::size_t threads : {1, 4}) {
            SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
            std::atomic<int> asked{0};
            const StopAsked goOn = [&asked] {
                ++asked;
                return false;
            };
            Bytes bytes = Guarded(file);
            const auto size = static_cast<std::int32_t>(file.size());
            EXPECT_EQ(ScanMidi(bytes.data(), size, splitLists, threads, Split::WhenLarge, goOn), "");
            const int askedByScan = asked.load();
            EXPECT_GT(askedByScan, 0);
            EXPECT_TRUE(RescaleLevels(bytes.data(), splitLists, threads, Split::WhenLarge, goOn));
            if (threads == 1) {
                // (Split four ways, each part is less than a slice.)
                EXPECT_GT(asked.load(), askedByScan);
            }
            EXPECT_TRUE(bytes == plain.bytes) << "the bytes differ";
        }
    }
}

// A stop, at once or after a few asks, ends the scan with kStoppedText and
// the rescale with false, at every thread count.
TEST(StopAskedScan, AStopEndsTheScanAndTheRescale)
{
    for (const auto& [what, file] : FilesOfSeveralSlices()) {
        for (const std::size_t threads : {1, 4}) {
            for (const int asksBeforeTheStop : {0, 1}) {
                SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads, stop after " +
                             std::to_string(asksBeforeTheStop) + " asks");
                std::atomic<int> asked{0};
                const StopAsked stopLater = [&] { return asked++ >= asksBeforeTheStop; };
                Bytes bytes = Guarded(file);
                const auto size = static_cast<std::int32_t>(file.size());
                EXPECT_EQ(ScanMidi(bytes.data(), size, splitLists, threads, Split::WhenLarge, stopLater), kStoppedText);
                asked = 0;
                ASSERT_EQ(ScanMidi(bytes.data(), size, splitLists, threads), "");
                EXPECT_FALSE(RescaleLevels(bytes.data(), splitLists, 1, Split::WhenLarge, stopLater));
            }
        }
    }
}

}  // namespace
}  // namespace mivo::test
