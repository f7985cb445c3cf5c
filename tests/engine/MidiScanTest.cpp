/*
 * Runs hand-built MIDI files through the scan and the rescale and compares the result with
 * expected bytes or an expected error text. Most tests go through one helper, which copies the
 * file into a guarded buffer, scans it, rescales it if the scan returned no text, and hands back
 * the text with the bytes. The scan leaves the offsets of loudness bytes in one shared set of
 * lists, which the rescale then reads, so the order is scan first, rescale second, on the same
 * buffer. Two tables of cases drive the successes and the refusals, and separate tests cover full
 * lists and offsets far apart. A test that inspects the lists sees what the latest scan left
 * there.
 */
#include "MidiBytes.h"
#include "TestNames.h"
#include "WorkedSong.h"
#include "midi/MidiScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mivo::test {
namespace {

// Far too large for the stack.
LevelOffsetLists lists;

struct Outcome {
    // Empty when the scan succeeded, otherwise the error text it returned.
    std::string text;
    Bytes file;  // the file bytes after the scan and, on success, the rescale
};

// Scans and rescales as the run does, and checks that a failed scan leaves
// the buffer as it was.
Outcome Convert(const Bytes& file)
{
    // The guard follows the file's bytes and gives the scan something defined to read when a
    // damaged file leads it past the end. The copy taken next includes the guard, so a write there
    // by a failed scan is noticed too.
    Bytes buffer = Guarded(file);
    const Bytes before = buffer;
    // The size passed is the file's own, without the guard: the scan has to know where the real
    // bytes end.
    std::string text = ScanMidi(buffer.data(), static_cast<std::int32_t>(file.size()), lists);
    if (text.empty()) {
        RescaleLevels(buffer.data(), lists);
    } else {
        EXPECT_EQ(buffer, before) << "a failed scan changed the buffer";
    }
    // Drops the guard, so that callers can compare with a plain file.
    buffer.resize(file.size());
    return {text, buffer};
}

TEST(MidiScan, WorkedTrackComesOutByteForByte)
{
    const Outcome result = Convert(WorkedSong());
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.file, ConvertedWorkedSong());
    EXPECT_EQ(lists.NoteOnOffsets.count, 2);
    EXPECT_EQ(lists.NoteOffOffsets.count, 2);
}

// Bytes that would read as loudness data if the walk lost its place.
Bytes LookAlikes(std::size_t n)
{
    // The pattern is a note-on with velocity 0x10 and a volume of 0x10. Next to a real 0x40 a
    // recorded 0x10 would be rewritten as 8, so a walk that strays into these bytes shows up in
    // the comparison. For n = 200, 34 patterns make 204 bytes, cut back to 200.
    Bytes bytes;
    while (bytes.size() < n) {
        Append(bytes, {0x90, 0x3C, 0x10, 0xB0, 0x07, 0x10});
    }
    bytes.resize(n);
    return bytes;
}

// Both sides are the same number of bytes, since conversion rewrites values in place and moves
// nothing.
struct ConvertCase {
    const char* proves;
    Bytes in;   // events of one track
    Bytes out;  // the same events after conversion
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. A failure then names the case by its sentence instead of dumping its bytes.
void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.proves;
}

class ConvertsTo : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertsTo, ExactlyTheseBytes)
{
    const ConvertCase& c = GetParam();
    // The chunk header is built around the events here and again for the expected file, so the
    // comparison also covers the header and the track length.
    const Outcome result = Convert(SingleTrack(c.in));
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.file, SingleTrack(c.out));
}

const Bytes kText200 = LookAlikes(200);
// 1 + 298 + 1 = 300 bytes, which the case below announces as 82 2C: 2 * 128 + 44.
const Bytes kSysex300 = Concat({{0x7E}, Filler(298), {0xF7}});

// The expected values fit 127 * (v / max)^2 rounded to nearest, where max is the largest value of
// that kind in the file. With 0x64 (100) as the maximum, 0x32 (50) gives 31.75 and so 0x20, while
// the maximum itself becomes 0x7F. The last argument turns each sentence into the test's name;
// names must differ within a suite, so no two cases may share a sentence.
INSTANTIATE_TEST_SUITE_P(
    Events, ConvertsTo,
    testing::Values(
        ConvertCase{"a 200-byte text meta (length 81 48) is skipped whole, look-alikes inside untouched",
                    Concat({{0x00, 0xFF, 0x01, 0x81, 0x48}, kText200, {0x00, 0x90, 0x3C, 0x40}}),
                    Concat({{0x00, 0xFF, 0x01, 0x81, 0x48}, kText200, {0x00, 0x90, 0x3C, 0x7F}})},
        ConvertCase{"a 300-byte system-exclusive event (length 82 2C) is skipped whole",
                    Concat({{0x00, 0xF0, 0x82, 0x2C}, kSysex300, {0x00, 0xB0, 0x07, 0x40}}),
                    Concat({{0x00, 0xF0, 0x82, 0x2C}, kSysex300, {0x00, 0xB0, 0x07, 0x7F}})},
        ConvertCase{"an escape event carries a length",
                    {0x00, 0xF7, 0x02, 0x43, 0x12, 0x00, 0x90, 0x3C, 0x64},
                    {0x00, 0xF7, 0x02, 0x43, 0x12, 0x00, 0x90, 0x3C, 0x7F}},
        ConvertCase{"running status survives a meta event: both notes rescaled",
                    {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c', 0x00, 0x3E, 0x32},
                    {0x00, 0x90, 0x3C, 0x7F, 0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c', 0x00, 0x3E, 0x20}},
        ConvertCase{"running status survives a system-exclusive event",
                    {0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0x3E, 0x32},
                    {0x00, 0x90, 0x3C, 0x7F, 0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0x3E, 0x20}},
        ConvertCase{"running status survives a real-time byte, which consumes nothing",
                    {0x00, 0x90, 0x3C, 0x20, 0x00, 0xF8, 0x00, 0x3C, 0x40},
                    {0x00, 0x90, 0x3C, 0x20, 0x00, 0xF8, 0x00, 0x3C, 0x7F}},
        ConvertCase{"a data byte before any status consumes nothing and is read again as a delta time",
                    {0x00, 0x40, 0x90, 0x3C, 0x32}, {0x00, 0x40, 0x90, 0x3C, 0x7F}},
        ConvertCase{"notes after end-of-track, inside the track length, are recorded",
                    {0x00, 0x90, 0x3C, 0x20, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x3C, 0x40},
                    {0x00, 0x90, 0x3C, 0x20, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x3C, 0x7F}},
        ConvertCase{"data bytes are not range-tested: velocity C8 is the maximum, 100 becomes 32",
                    {0x00, 0x90, 0x3C, 0xC8, 0x00, 0x90, 0x3C, 0x64}, {0x00, 0x90, 0x3C, 0x7F, 0x00, 0x90, 0x3C, 0x20}},
        ConvertCase{"controllers 7 and 11 are kinds of their own; controller 10 is left alone",
                    {0x00, 0xB0, 0x07, 0x40, 0x00, 0xB0, 0x0B, 0x20, 0x00, 0xB0, 0x0A, 0x10, 0x00, 0xB1, 0x07, 0x20},
                    {0x00, 0xB0, 0x07, 0x7F, 0x00, 0xB0, 0x0B, 0x7F, 0x00, 0xB0, 0x0A, 0x10, 0x00, 0xB1, 0x07, 0x20}},
        ConvertCase{"volume values that are all 0 stay 0", {0x00, 0xB0, 0x07, 0x00}, {0x00, 0xB0, 0x07, 0x00}},
        ConvertCase{"note-offs all at 64 all become 127", {0x00, 0x80, 0x3C, 0x40, 0x00, 0x80, 0x3E, 0x40},
                    {0x00, 0x80, 0x3C, 0x7F, 0x00, 0x80, 0x3E, 0x7F}},
        ConvertCase{"program change and channel pressure have one data byte, pitch bend two",
                    {0x00, 0xC0, 0x05, 0x00, 0xD0, 0x07, 0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x40},
                    {0x00, 0xC0, 0x05, 0x00, 0xD0, 0x07, 0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x7F}}),
    [](const auto& caseInfo) { return TestNameFrom(caseInfo.param.proves); });

// With one maximum for the whole file, 0x20 against 0x40 gives 31.75 and stays 0x20. A maximum
// taken per track or per channel would have raised the first note to 0x7F.
TEST(MidiScan, KindsSpanTracksAndChannels)
{
    // The note-on maximum 64 is in the second track, on another channel.
    const Outcome result = Convert(Smf(1, {{0x00, 0x90, 0x3C, 0x20}, {0x00, 0x93, 0x3C, 0x40}}));
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.file, Smf(1, {{0x00, 0x90, 0x3C, 0x20}, {0x00, 0x93, 0x3C, 0x7F}}));
}

// With no tracks there are no offsets, so the rescale has to cope with empty lists, and the 14
// header bytes are the whole file.
TEST(MidiScan, ZeroTrackFileComesOutIdentical)
{
    const Bytes file = Header(1, 0);
    const Outcome result = Convert(file);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.file, file);
}

TEST(MidiScan, QuietNoteOnsStayAudibleWhileOtherKindsFollowTheFormula)
{
    // The leading 0x7F of each kind fixes its maximum at 127, so the formula becomes v * v / 127:
    // 7 gives 0.39 and rounds to 0, 8 gives 0.50 and rounds to 1. Note-off 1 and volume 7 may drop
    // to 0. A note-on of 0 must stay 0, because MIDI reads it as a note-off.
    Bytes events = {0x00, 0x90, 0x3C, 0x7F, 0x00, 0x80, 0x3C, 0x7F, 0x00, 0xB0, 0x07, 0x7F, 0x00, 0xB0, 0x07, 0x07,
                    0x00, 0x80, 0x3C, 0x01, 0x00, 0x90, 0x3C, 0x00};
    for (std::uint8_t v = 1; v <= 8; ++v) {
        Append(events, {0x00, 0x90, 0x3C, v});
    }
    const Outcome result = Convert(SingleTrack(events));
    ASSERT_EQ(result.text, "");
    Bytes expected = {0x00, 0x90, 0x3C, 0x7F, 0x00, 0x80, 0x3C, 0x7F, 0x00, 0xB0, 0x07, 0x7F, 0x00, 0xB0, 0x07, 0x00,
                      0x00, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x3C, 0x00};
    for (std::uint8_t v = 1; v <= 8; ++v) {
        Append(expected, {0x00, 0x90, 0x3C, 0x01});  // 1..7 would be 0; 8 is 1 by the formula
    }
    EXPECT_EQ(result.file, SingleTrack(expected));
}

struct FailCase {
    const char* proves;
    Bytes file;
    std::string_view text;
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.proves;
}

class FailsWith : public testing::TestWithParam<FailCase> {};

// The unchanged buffer is checked inside the helper, so only the text is compared here.
TEST_P(FailsWith, ThisTextAndNoChange)
{
    const FailCase& c = GetParam();
    EXPECT_EQ(Convert(c.file).text, c.text);
}

// The declared length is independent of the events that follow, which lets a case lie about it in
// either direction.
Bytes TrackDeclaring(std::uint32_t length, const Bytes& events)
{
    Bytes bytes = Header(0, 1);
    Append(bytes, {'M', 'T', 'r', 'k'});
    AppendBigEndian32(bytes, length);
    Append(bytes, events);
    return bytes;
}

// Meant for keep no larger than the size; a larger value would pad with zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

// The cases cut inside the header depend on the guard's contents: after 10 bytes its first two are
// read as the track count, so a different guard would change the expected text. The length
// 0x7FFFFFFF also tests arithmetic, since a track starting at offset 22 would end beyond what a
// signed 32-bit offset can hold. In the five-byte length the fourth byte still has its top bit
// set, which a MIDI length does not allow.
INSTANTIATE_TEST_SUITE_P(
    Files, FailsWith,
    testing::Values(
        FailCase{"an empty file meets the guard ramp as its header", {}, kUnsupportedFormatText},
        FailCase{"a file of 7 bytes", Cut(Header(0, 0), 7), kUnsupportedFormatText},
        FailCase{"10 bytes: the track count 1 comes from the guard ramp", Cut(Header(0, 0), 10), kBadFormatText},
        FailCase{"12 bytes: 0 tracks, but the file is not 14 bytes long", Cut(Header(0, 0), 12), kBadLengthText},
        FailCase{"format 2", Header(2, 0), kUnsupportedFormatText},
        FailCase{"header length 7", {'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 0, 0, 0, 0, 96, 0}, kUnsupportedFormatText},
        FailCase{"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 0, 0, 96}, kUnsupportedFormatText},
        FailCase{"more tracks announced than the file holds: MTrk is looked for in the guard",
                 Concat({Header(1, 2), Track({0x00, 0xFF, 0x2F, 0x00})}), kBadFormatText},
        FailCase{"a chunk that is not MTrk", Concat({Header(0, 1), {'X', 'T', 'r', 'k', 0, 0, 0, 0}}), kBadFormatText},
        FailCase{"bytes after the last track", Concat({SingleTrack({0x00, 0xFF, 0x2F, 0x00}), {0x00}}), kBadLengthText},
        FailCase{"a track length of 0x80000000 is negative", TrackDeclaring(0x80000000u, {0x00, 0xFF, 0x2F, 0x00}),
                 kBadDataText},
        FailCase{"events that run over the track's length", TrackDeclaring(3, {0x00, 0x90, 0x3C, 0x40}), kBadDataText},
        FailCase{"a track longer than the file: the walk runs into the guard and stops there",
                 TrackDeclaring(40, {0x00, 0x90, 0x3C, 0x40}), kBadDataText},
        FailCase{"a huge track length ends at the first event beyond the file",
                 TrackDeclaring(0x7FFFFFFFu, {0x00, 0x90, 0x3C, 0x40}), kBadDataText},
        FailCase{"a meta event whose text runs past the end of the file",
                 TrackDeclaring(200, {0x00, 0xFF, 0x01, 0x7F, 'a', 'b'}), kBadDataText},
        FailCase{"a meta event with the largest four-byte length", TrackDeclaring(12, {0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
                 kBadDataText},
        FailCase{"a length of five bytes", SingleTrack({0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00}), kBadDataText},
        FailCase{"a system-exclusive event that runs past the end of the file",
                 TrackDeclaring(100, {0x00, 0xF0, 0x50, 0x7E, 0x7F}), kBadDataText},
        FailCase{"an escape event that runs past the end of the file", TrackDeclaring(100, {0x00, 0xF7, 0x50, 0x43}),
                 kBadDataText},
        FailCase{"a meta event whose type byte is the last byte of the file", TrackDeclaring(3, {0x00, 0xFF, 0x01}),
                 kBadDataText}),
    [](const auto& caseInfo) { return TestNameFrom(caseInfo.param.proves); });

TEST(MidiScan, TheFileIsRefusedWhenOneKindOverflowsItsList)
{
    // Each note-on under running status takes 3 bytes: delta, key, velocity.
    const std::size_t capacity = kOffsetListCapacity;
    // The first note also carries the status byte, so n notes take 3 * n + 1 bytes. The loop below
    // therefore stops at exactly the capacity.
    Bytes events = {0x00, 0x90, 0x3C, 0x40};
    events.reserve(capacity * 3 + 8);
    while (events.size() < capacity * 3 + 1) {
        Append(events, {0x00, 0x3C, 0x40});
    }
    Bytes file = SingleTrack(events);
    EXPECT_EQ(Convert(file).text, "");
    EXPECT_EQ(static_cast<std::size_t>(lists.NoteOnOffsets.count), capacity);

    // One note more than fits. The track is built again from the events so that its declared
    // length includes the new note.
    Append(events, {0x00, 0x3C, 0x40});
    EXPECT_EQ(Convert(SingleTrack(events)).text, kTooManyLevelsText);
}

// Each list keeps its offsets' low bytes, and an offset in full where the
// one before it of its kind is 256 bytes or more behind, or past a span of
// kEscapeEveryBytes: offsets about 256 apart and far apart, over many spans,
// come out as recorded, walked by one thread or split, and the rescale
// (split too) rewrites exactly those bytes.
TEST(MidiScan, OffsetsFarApartComeOutAsRecorded)
{
    Bytes events;
    std::vector<std::int32_t> noteOns;
    std::vector<std::int32_t> volumes;
    // The 14 bytes of the file header and the 8 of the track's tag and length. A value's offset is
    // this plus its position among the events; the first note's velocity is at 22 + 4 - 1 = 25.
    const std::int32_t eventsStart = 14 + 8;
    // Meta text lengths between the events: around 256 bytes apart, close,
    // and one that leaves whole spans without an event.
    const std::vector<std::size_t> fillers = {0, 240, 241, 242, 243, 244, 245, 246, 247, 250, 3, 0, 1000, 0, 252};
    for (std::size_t i = 0; events.size() < 4 * kEscapeEveryBytes; ++i) {
        if (i == 100) {
            // Whole spans without an event.
            Append(events, {0x00, 0xFF, 0x01, 0x84, 0xA2, 0x70});  // 70,000 bytes of text
            Append(events, Filler(70'000));
        }
        // Runs through 1 to 127 and is never 0, so neighbouring values differ and a wrongly
        // recorded offset is likely to change the result.
        const auto value = static_cast<std::uint8_t>(1 + i % 127);
        if (i % 5 == 4) {
            Append(events, {0x00, 0xB0, 0x07, value});
            volumes.push_back(eventsStart + static_cast<std::int32_t>(events.size()) - 1);
        } else {
            Append(events, {0x00, 0x90, 0x3C, value});
            noteOns.push_back(eventsStart + static_cast<std::int32_t>(events.size()) - 1);
        }
        const std::size_t filler = fillers[i % fillers.size()];
        if (filler > 0) {
            Append(events, {0x00, 0xFF, 0x01});
            // Lengths from 128 up are written in three bytes even where two would do: 240 becomes
            // 80 81 70. A filler of n such bytes thus puts consecutive values n + 10 apart, so 245
            // gives 255 and 246 gives 256, either side of the limit for a low byte alone.
            if (filler >= 128) {
                Append(events, {static_cast<std::uint8_t>(0x80 | (filler >> 14 & 0x7F)),
                                static_cast<std::uint8_t>(0x80 | (filler >> 7 & 0x7F))});
            }
            Append(events, {static_cast<std::uint8_t>(filler & 0x7F)});
            Append(events, Filler(filler));
        }
    }
    const Bytes file = SingleTrack(events);
    const auto size = static_cast<std::int32_t>(file.size());
    const auto offsetsOf = [](const OffsetList& list) {
        std::vector<std::int32_t> offsets;
        list.ForEachOffset([&](std::int32_t offset) { offsets.push_back(offset); });
        return offsets;
    };
    // The offsets come from the test's own bookkeeping, and only the table from the code under
    // test. This checks which bytes are rewritten; the formula is checked by the cases above.
    // Maxima are read from the untouched file.
    Bytes expected = file;
    for (const auto& [offsets, keepAudible] : {std::pair{&noteOns, true}, std::pair{&volumes, false}}) {
        int largest = 1;
        for (const std::int32_t offset : *offsets) {
            largest = std::max<int>(largest, file[static_cast<std::size_t>(offset)]);
        }
        const auto table = RescaleTable(largest, keepAudible);
        for (const std::int32_t offset : *offsets) {
            expected[static_cast<std::size_t>(offset)] = table[file[static_cast<std::size_t>(offset)]];
        }
    }
    for (const std::size_t threads : {1, 3, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        // A fresh copy for each thread count, because the rescale works in place and repeating it
        // would shrink values again: 50 of 100 becomes 32, and 32 of 127 becomes 8. The lists are
        // reused, so each scan must also replace what the last one left.
        Bytes buffer = Guarded(file);
        ASSERT_EQ(ScanMidi(buffer.data(), size, lists, threads, Split::Always), "");
        EXPECT_EQ(offsetsOf(lists.NoteOnOffsets), noteOns);
        EXPECT_EQ(offsetsOf(lists.VolumeOffsets), volumes);
        ASSERT_TRUE(RescaleLevels(buffer.data(), lists, threads, Split::Always));
        buffer.resize(file.size());
        EXPECT_EQ(buffer, expected);
    }
}

}  // namespace
}  // namespace mivo::test
