#include "midi/MidiScan.h"

#include "TaskThreads.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace mivo {

namespace {

constexpr std::int64_t kHeaderBytes = 14;
constexpr std::int64_t kChunkHeaderBytes = 8;
// A variable-length quantity in a MIDI file has at most four bytes.
constexpr int kMaxQuantityBytes = 4;

// A variable-length quantity: its value and the bytes it took, 0 bytes when
// it runs on beyond the four bytes the format allows.
struct Quantity {
    std::int64_t value = 0;
    int bytes = 0;
};

Quantity ReadQuantity(const std::uint8_t* at)
{
    std::int64_t value = 0;
    for (int i = 0; i < kMaxQuantityBytes; ++i) {
        value = (value << 7) | (at[i] & 0x7F);
        if (at[i] < 0x80) {
            return {value, i + 1};
        }
    }
    return {};
}

std::int32_t ReadSigned32(const std::uint8_t* at)
{
    const std::uint32_t value = (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                                (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
    return static_cast<std::int32_t>(value);
}

bool HeaderPasses(const std::uint8_t* buffer)
{
    static constexpr std::uint8_t kFixedPart[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0};
    return std::memcmp(buffer, kFixedPart, sizeof kFixedPart) == 0 && buffer[9] <= 1;
}

// What an event records into, by its status, looked up rather than branched
// on: the mix of event kinds in real files defeats branch prediction. An
// event kind is kNone (nothing recorded) or 1 + the number of the LevelKind
// whose list takes the event's second data byte.
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kKindCount = 1 + kLevelKindCount;
// A controller: its number says the kind (kControllerKinds).
constexpr std::uint8_t kController = kKindCount;

constexpr std::uint8_t EventKindOf(LevelKind kind)
{
    return static_cast<std::uint8_t>(1 + IndexOf(kind));
}

struct EventShape {
    std::uint8_t dataBytes = 0;   // bytes after the status, for channel events
    std::uint8_t kind = kNone;    // which list the second data byte goes to
    bool hasLength = false;       // F0, F7, FF: a length follows
};

constexpr std::array<EventShape, 256> kEventShapes = [] {
    std::array<EventShape, 256> shapes{};
    for (int status = 0x80; status < 0xF0; ++status) {
        const int high = status >> 4;
        EventShape& shape = shapes[static_cast<std::size_t>(status)];
        shape.dataBytes = (high == 0xC || high == 0xD) ? 1 : 2;
        shape.kind = high == 0x8   ? EventKindOf(LevelKind::NoteOff)
                     : high == 0x9 ? EventKindOf(LevelKind::NoteOn)
                     : high == 0xB ? kController
                                   : kNone;
    }
    for (const int status : {0xF0, 0xF7, 0xFF}) {
        shapes[static_cast<std::size_t>(status)].hasLength = true;
    }
    // Status 0 (a data byte before any status) and the other system statuses
    // consume nothing.
    return shapes;
}();

constexpr std::array<std::uint8_t, 256> kControllerKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    kinds[7] = EventKindOf(LevelKind::Volume);
    kinds[11] = EventKindOf(LevelKind::Expression);
    return kinds;
}();

// How far each list's next entry moves for an event of a kind, by LevelKind
// number: by one for the kind's own list. Looked up, since a comparison per
// list compiles to jumps.
using ListSteps = std::array<std::uint8_t, kLevelKindCount>;

constexpr std::array<ListSteps, kKindCount> kListSteps = [] {
    std::array<ListSteps, kKindCount> steps{};
    for (std::size_t list = 0; list < kLevelKindCount; ++list) {
        steps[1 + list][list] = 1;
    }
    return steps;
}();

// One entry in each of the lists, by LevelKind number.
using ListEntries = std::array<std::uint8_t*, kLevelKindCount>;
// One escape in each of the lists, by LevelKind number.
using ListEscapes = std::array<OffsetEscape*, kLevelKindCount>;

ListEntries EntriesAt(LevelOffsetLists& lists, std::size_t entry)
{
    ListEntries entries{};
    for (std::size_t list = 0; list < kLevelKindCount; ++list) {
        entries[list] = (lists.*kLevelKinds[list].list).offsets.data() + entry;
    }
    return entries;
}

ListEscapes EscapesAt(LevelOffsetLists& lists, std::size_t escape)
{
    ListEscapes escapes{};
    for (std::size_t list = 0; list < kLevelKindCount; ++list) {
        escapes[list] = (lists.*kLevelKinds[list].list).offsets.escapes() + escape;
    }
    return escapes;
}

// Where a walk records: from the first entry of a region of every list on,
// the next free entry of each, the number of entries over all lists, and
// which values each kind has shown (the largest is picked out after the
// walk). The one-thread walk has one region, from entry 0; a walk over a
// range of tracks has its own. Each track's walk copies the entries and the
// number into locals, so that they stay in registers through its events.
//
// Each list's entries hold the low bytes of the offsets; the entries whose
// offset does not follow from the one before have their escapes, from the
// region's first escape on.
struct alignas(64) Tally {
    Tally(LevelOffsetLists& lists, std::size_t entry, std::size_t escape)
        : first(EntriesAt(lists, entry)),
          next(first),
          firstEscape(EscapesAt(lists, escape)),
          nextEscape(firstEscape),
          firstEntry(entry)
    {
    }
    // A tally that goes on where `other` has got to, seeing no value yet.
    static Tally GoingOnFrom(const Tally& other)
    {
        Tally tally(other);
        tally.seen = {};
        return tally;
    }
    // Takes on the entries `other`, which went on from this one, recorded.
    void TakeEntriesFrom(const Tally& other)
    {
        next = other.next;
        nextEscape = other.nextEscape;
        last = other.last;
        recorded = other.recorded;
    }

    ListEntries first;
    ListEntries next;
    ListEscapes firstEscape;
    ListEscapes nextEscape;
    // The index in the storage of the first entries.
    std::size_t firstEntry;
    // Each event kind's last offset recorded (kNone's meaning nothing).
    std::array<std::uint32_t, kKindCount> last = [] {
        std::array<std::uint32_t, kKindCount> none{};
        none.fill(kNoOffsetBefore);
        return none;
    }();
    std::int64_t recorded = 0;
    // seen[kind][v]: a byte of that event kind had the value v. A store
    // without a load, where a running maximum would wait for the previous
    // event's.
    std::array<std::array<bool, 256>, kKindCount> seen{};

    // The entries recorded of an event kind.
    [[nodiscard]] std::int32_t Count(std::uint8_t kind) const
    {
        if (kind == kNone || kind >= kKindCount) {
            return 0;
        }
        return static_cast<std::int32_t>(next[kind - 1u] - first[kind - 1u]);
    }

    // The escapes recorded of a list, by LevelKind number.
    [[nodiscard]] std::int32_t EscapesOf(std::size_t list) const
    {
        return static_cast<std::int32_t>(nextEscape[list] - firstEscape[list]);
    }

    // True when the region that an event of kind goes to holds all a list can.
    [[nodiscard]] bool Full(std::uint8_t kind) const
    {
        return static_cast<std::size_t>(Count(kind)) == kOffsetListCapacity;
    }

    // Gives the next entry of kind (not kNone) its escape: its offset in full.
    void Escape(std::uint8_t kind, std::uint32_t offset)
    {
        const std::size_t list = kind - 1u;
        *nextEscape[list]++ = {static_cast<std::uint32_t>(firstEntry + static_cast<std::size_t>(next[list] - first[list])),
                               static_cast<std::int32_t>(offset)};
    }
};

// The largest value seen of a kind, and at least 1.
std::int32_t LargestSeen(const std::array<bool, 256>& seen)
{
    for (int v = 255; v > 1; --v) {
        if (seen[static_cast<std::size_t>(v)]) {
            return v;
        }
    }
    return 1;
}

// Gives the lists the one-thread walk's tally: counts and largest values.
void FillListsFromTally(const Tally& tally, LevelOffsetLists& lists)
{
    for (const LevelKindRule& rule : kLevelKinds) {
        OffsetList& list = lists.*rule.list;
        const std::uint8_t kind = EventKindOf(rule.kind);
        list.count = tally.Count(kind);
        list.escapes = tally.EscapesOf(IndexOf(rule.kind));
        list.largest = LargestSeen(tally.seen[kind]);
        list.stretches.clear();
    }
}

// The bytes a system-exclusive, escape or meta event takes after its status,
// or nothing when its length is malformed or its bytes run past the file.
std::optional<std::int64_t> LengthEventBytes(const std::uint8_t* buffer, std::int64_t size, std::int64_t at,
                                             std::uint8_t status)
{
    // A meta event has its type byte before the length.
    const std::int64_t typeBytes = status == 0xFF ? 1 : 0;
    const Quantity length = ReadQuantity(buffer + at + typeBytes);
    if (length.bytes == 0) {
        return std::nullopt;
    }
    const std::int64_t eventBytes = typeBytes + length.bytes + length.value;
    if (size - at < eventBytes) {
        return std::nullopt;
    }
    return eventBytes;
}

// A point of a walk between two events: where the next event's delta time
// starts, and the running status there. From a point on, the walk is the same
// however it got there.
struct WalkPoint {
    // Within the data and the guard, which a signed 32-bit size holds:
    // eight bytes a point, for the windows' lists of them.
    std::int32_t at = 0;
    // Only channel statuses run on; 0 until the track has one, and a data
    // byte in status position then is an event that consumes nothing.
    std::uint8_t running = 0;

    friend bool operator==(const WalkPoint&, const WalkPoint&) = default;
};

// Where a walk stopped, and its failure text, empty when it passed.
struct WalkEnd {
    WalkPoint point;
    std::string_view failure;
};

// Events from a point of a track's walk until the first point at or past
// `limit`. Positions are absolute offsets into the buffer; an
// event may start at most at the end of the file data, and everything a
// channel event reads beyond that lies in the guard.
//
// What the walk reads past the data: guard byte k (buffer[size + k]) holds k,
// and the walk reads no further than guard byte 9, so the run lays out
// kGuardReadBytes = 10 of them.
//   - The header: its fixed part, bytes 0-8, is compared whole, and byte 9
//     is read when that passed, so an empty file reads guard bytes 0-8. The
//     fixed part lies in the data only in a file of 8 bytes or more; then the
//     track count (bytes 10-11) and the first chunk's name (bytes 14-17)
//     reach at most guard byte 9.
//   - An event starts at or before the end of the data. Its delta time
//     stops at guard byte 0 (00) at the latest, so its status is read at most
//     at guard byte 1 (01, a data byte: running status), and a channel event's
//     two data bytes at most at guard bytes 1-2. A length event's status lies
//     in the data; its type and length are read at most up to guard byte 1,
//     and it is skipped only when it ends inside the data. So a track's walk
//     reads at most guard byte 2 and stops at most at guard byte 3.
//   - A chunk whose name passes has its name in the data (the ramp never
//     spells "MTrk"), but its length may come from the guard: a file that
//     ends in "MTrk" declares the length 00 01 02 03 (66,051); its events
//     would start at guard byte 4, and the walk stops at the first overrun
//     test without reading one. Only a length of 0 (data 00 00 00, then
//     guard byte 0) lets such a track pass; it ends at guard byte 1.
//   - So the next chunk's name starts at most at guard byte 3 and is read at
//     most up to guard byte 6; in the guard it never passes.
//
// A stop is asked for every kStopCheckBytes of the track, in the test that
// finds an event past the data: no test per event is added for it.
//
// Compiled into each of its two callers below, so that the track's walk from
// its start has its loop as it would alone (a known running status of 0, the
// track's end as the limit): the walk from any point cost it 3 to 5 %.
[[gnu::always_inline]] inline WalkEnd WalkEventsInline(const std::uint8_t* buffer, std::int64_t size,
                                                       WalkPoint from, std::int64_t limit, Tally& tally,
                                                       const StopAsked& stopAsked)
{
    // One local per list, so that they stay in registers.
    static_assert(kLevelKindCount == 4, "the walk keeps each list's next entry in a local: add the new kind's");
    std::uint8_t* noteOff = tally.next[IndexOf(LevelKind::NoteOff)];
    std::uint8_t* noteOn = tally.next[IndexOf(LevelKind::NoteOn)];
    std::uint8_t* volume = tally.next[IndexOf(LevelKind::Volume)];
    std::uint8_t* expression = tally.next[IndexOf(LevelKind::Expression)];
    // A local copy, which the byte writes to the lists cannot be writes to.
    std::array<std::uint32_t, kKindCount> last = tally.last;
    std::int64_t recorded = tally.recorded;
    auto& seen = tally.seen;
    std::uint8_t running = from.running;
    std::int64_t at = from.at;
    std::string_view failure;
    // Past this the walk looks again: at the end of the data, at the end of
    // each kEscapeEveryBytes of the buffer (where every list's next entry gets
    // its escape, so that a reader can start there), or sooner for the stop.
    std::int64_t askAfter = stopAsked ? at + kStopCheckBytes : std::numeric_limits<std::int64_t>::max();
    const auto nextLook = [&] { return std::min({size, askAfter, at | (kEscapeEveryBytes - 1)}); };
    std::int64_t lookAgainAfter = nextLook();
    while (at < limit) {
        if (at > lookAgainAfter) [[unlikely]] {
            if (at > size) {
                failure = kBadDataText;
                break;
            }
            if (at > askAfter) {
                if (stopAsked()) {
                    failure = kStoppedText;
                    break;
                }
                askAfter = at + kStopCheckBytes;
            }
            last.fill(kNoOffsetBefore);
            lookAgainAfter = nextLook();
        }
        // Delta time: its value is not needed. The guard begins with 0x00,
        // so this stops at the end of the file data at the latest.
        while (buffer[at] >= 0x80) {
            ++at;
        }
        ++at;
        const std::uint8_t byte = buffer[at];
        const bool isStatus = byte >= 0x80;
        const std::uint8_t status = isStatus ? byte : running;
        running = isStatus && byte < 0xF0 ? byte : running;
        at += isStatus;
        const EventShape& shape = kEventShapes[status];
        if (shape.hasLength) {
            const auto eventBytes = LengthEventBytes(buffer, size, at, status);
            if (!eventBytes) {
                failure = kBadDataText;
                break;
            }
            at += *eventBytes;
            continue;
        }
        // Status 0 (a data byte before any status) records and skips nothing:
        // that byte is read again as the next event's delta time.
        const std::uint8_t kind = shape.kind == kController ? kControllerKinds[buffer[at]] : shape.kind;
        // No list can be full before all of them together hold a list's worth.
        if (recorded >= static_cast<std::int64_t>(kOffsetListCapacity)) [[unlikely]] {
            tally.next = {noteOff, noteOn, volume, expression};
            if (tally.Full(kind)) {
                failure = kTooManyLevelsText;
                break;
            }
        }
        // Every list's next entry takes the offset's low byte and only the
        // event's own list moves on: no branch on the kind, which real files
        // mix too irregularly to predict. A full list's next entry is its
        // spare one. An offset its low byte does not say has its escape:
        // rarely, but for the sparse kinds.
        const auto offset = static_cast<std::uint32_t>(at + 1);
        const auto low = static_cast<std::uint8_t>(offset);
        *noteOff = low;
        *noteOn = low;
        *volume = low;
        *expression = low;
        const std::uint32_t before = last[kind];
        last[kind] = offset;
        if (NeedsEscape(before, offset) & (kind != kNone)) [[unlikely]] {
            tally.next = {noteOff, noteOn, volume, expression};
            tally.Escape(kind, offset);
        }
        const ListSteps& step = kListSteps[kind];
        noteOff += step[IndexOf(LevelKind::NoteOff)];
        noteOn += step[IndexOf(LevelKind::NoteOn)];
        volume += step[IndexOf(LevelKind::Volume)];
        expression += step[IndexOf(LevelKind::Expression)];
        recorded += kind != kNone;
        seen[kind][buffer[at + 1]] = true;
        at += shape.dataBytes;
    }
    tally.next = {noteOff, noteOn, volume, expression};
    tally.last = last;
    tally.recorded = recorded;
    return {{static_cast<std::int32_t>(at), running}, failure};
}

// Where a track's walk stopped, and its failure text, empty when the track
// ended exactly at its declared length.
struct TrackEnd {
    std::int64_t at = 0;
    std::string_view failure;
};

// The walks start at a cache line, so that the speed of their loop does not
// move with the size of unrelated code linked before them (a start 48 bytes
// past a line cost 2 to 3 % of a whole batch).

// Events from a point of a track's walk, as WalkEventsInline.
[[gnu::aligned(64), gnu::noinline]] WalkEnd WalkEvents(const std::uint8_t* buffer, std::int64_t size, WalkPoint from,
                                                       std::int64_t limit, Tally& tally, const StopAsked& stopAsked)
{
    return WalkEventsInline(buffer, size, from, limit, tally, stopAsked);
}

// One track's events, from its start to its declared end.
[[gnu::aligned(64), gnu::noinline]] TrackEnd ScanTrackEvents(const std::uint8_t* buffer, std::int64_t size,
                                                             std::int64_t start, std::int32_t trackLength,
                                                             Tally& tally, const StopAsked& stopAsked)
{
    const std::int64_t end = start + trackLength;
    const WalkEnd walked =
        WalkEventsInline(buffer, size, {static_cast<std::int32_t>(start), 0}, end, tally, stopAsked);
    if (walked.failure.empty() && walked.point.at != end) {
        return {walked.point.at, kBadDataText};
    }
    return {walked.point.at, walked.failure};
}

// The header and every track; the failure text, empty when all passed, and
// kStoppedText when stopAsked ended the walk.
std::string_view Walk(const std::uint8_t* buffer, std::int32_t size, Tally& tally, const StopAsked& stopAsked)
{
    if (!HeaderPasses(buffer)) {
        return kUnsupportedFormatText;
    }
    // The time division (bytes 12-13) does not matter here.
    const int trackCount = buffer[10] * 256 + buffer[11];
    std::int64_t cur = kHeaderBytes;
    for (int track = 0; track < trackCount; ++track) {
        if (stopAsked && track > 0 && stopAsked()) {
            return kStoppedText;
        }
        // The ramp never spells "MTrk": a chunk name that passes lies in the data.
        if (std::memcmp(buffer + cur, "MTrk", 4) != 0) {
            return kBadFormatText;
        }
        const std::int32_t trackLength = ReadSigned32(buffer + cur + 4);
        // Events after an end-of-track meta event are scanned like any other:
        // the declared length, not the meta event, bounds the track.
        const TrackEnd trackEnd =
            ScanTrackEvents(buffer, size, cur + kChunkHeaderBytes, trackLength, tally, stopAsked);
        if (!trackEnd.failure.empty()) {
            return trackEnd.failure;
        }
        cur = trackEnd.at;
    }
    if (cur != size) {
        return kBadLengthText;
    }
    return {};
}

// A track's event data, as its chunk header declares it.
struct TrackChunk {
    std::int64_t start = 0;  // first event byte
    std::int32_t length = 0;
};

// The tracks of a format-1 file of two or more tracks whose chunks are all
// "MTrk" chunks lying inside the data and ending exactly at its end, found by
// hopping from one chunk length to the next; false for any other file (which
// the one-thread walk then takes, to fail exactly where it fails). Reads
// nothing past the data but the header's bytes, which the walk reads too.
bool HopOverTracks(const std::uint8_t* buffer, std::int32_t size, std::vector<TrackChunk>& tracks)
{
    tracks.clear();
    if (!HeaderPasses(buffer) || buffer[9] == 0) {
        return false;
    }
    const int trackCount = buffer[10] * 256 + buffer[11];
    if (trackCount < 2) {
        return false;
    }
    tracks.reserve(static_cast<std::size_t>(trackCount));
    std::int64_t cur = kHeaderBytes;
    for (int track = 0; track < trackCount; ++track) {
        if (size - cur < kChunkHeaderBytes || std::memcmp(buffer + cur, "MTrk", 4) != 0) {
            return false;
        }
        const std::int32_t length = ReadSigned32(buffer + cur + 4);
        const std::int64_t start = cur + kChunkHeaderBytes;
        if (length < 0 || size - start < length) {
            return false;
        }
        tracks.push_back({start, length});
        cur = start + length;
    }
    return cur == size;
}

// A contiguous range of tracks, walked by one thread into regions of the
// lists of its own: entries firstEntry to firstEntry + entries - 1 of every
// list.
struct TrackRange {
    std::size_t firstTrack = 0;
    std::size_t endTrack = 0;
    std::size_t firstEntry = 0;
    std::size_t entries = 0;
    std::size_t firstEscape = 0;  // and escapes firstEscape on
};

// Splits the tracks into at most parts ranges of about equal bytes, each
// track going to the range its middle byte falls in. Each range's region
// holds what its bytes can record, and its spare entry.
std::vector<TrackRange> SplitIntoRanges(const std::vector<TrackChunk>& tracks, std::size_t parts)
{
    const std::int64_t from = tracks.front().start - kChunkHeaderBytes;
    const std::int64_t bytes = tracks.back().start + tracks.back().length - from;
    std::vector<TrackRange> ranges;
    std::size_t firstEntry = 0;
    std::size_t firstEscape = 0;
    std::size_t first = 0;
    while (first < tracks.size()) {
        const auto partOf = [&](std::size_t track) {
            const std::int64_t middle =
                tracks[track].start - kChunkHeaderBytes - from + (kChunkHeaderBytes + tracks[track].length) / 2;
            return bytes == 0 ? 0 : static_cast<std::size_t>(middle * static_cast<std::int64_t>(parts) / bytes);
        };
        std::size_t end = first + 1;
        while (end < tracks.size() && partOf(end) == partOf(first)) {
            ++end;
        }
        const std::int64_t rangeBytes =
            tracks[end - 1].start + tracks[end - 1].length - (tracks[first].start - kChunkHeaderBytes);
        const std::size_t entries = OffsetEntriesFor(static_cast<std::int32_t>(rangeBytes)) + 1;
        ranges.push_back({first, end, firstEntry, entries, firstEscape});
        firstEntry += entries;
        firstEscape += OffsetEscapesFor(entries);
        first = end;
    }
    return ranges;
}

// One range's walk: the first failure of its tracks, empty when every one
// passed, kStoppedText when stopAsked ended it.
std::string_view WalkRange(const std::uint8_t* buffer, std::int32_t size, const std::vector<TrackChunk>& tracks,
                           const TrackRange& range, Tally& tally, const StopAsked& stopAsked)
{
    for (std::size_t track = range.firstTrack; track < range.endTrack; ++track) {
        if (stopAsked && track > range.firstTrack && stopAsked()) {
            return kStoppedText;
        }
        const TrackEnd trackEnd =
            ScanTrackEvents(buffer, size, tracks[track].start, tracks[track].length, tally, stopAsked);
        if (!trackEnd.failure.empty()) {
            return trackEnd.failure;
        }
    }
    return {};
}

// Merges the ranges' tallies into the lists in file order; false, touching
// no list, when a kind has more entries in all than a list holds.
bool MergeRanges(const std::vector<TrackRange>& ranges, const std::vector<Tally>& tallies, LevelOffsetLists& lists)
{
    for (const LevelKindRule& rule : kLevelKinds) {
        std::int64_t total = 0;
        for (const Tally& tally : tallies) {
            total += tally.Count(EventKindOf(rule.kind));
        }
        if (total > static_cast<std::int64_t>(kOffsetListCapacity)) {
            return false;
        }
    }
    for (const LevelKindRule& rule : kLevelKinds) {
        OffsetList& list = lists.*rule.list;
        const std::uint8_t kind = EventKindOf(rule.kind);
        std::array<bool, 256> seen{};
        list.count = 0;
        list.stretches.clear();
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            const std::int32_t count = tallies[r].Count(kind);
            list.count += count;
            if (count > 0) {
                list.stretches.push_back(
                    {ranges[r].firstEntry, count, ranges[r].firstEscape, tallies[r].EscapesOf(IndexOf(rule.kind))});
            }
            for (std::size_t v = 0; v < seen.size(); ++v) {
                seen[v] = seen[v] || tallies[r].seen[kind][v];
            }
        }
        list.largest = LargestSeen(seen);
    }
    return true;
}

// The one-thread walk: the header and every track in file order.
MessageText ScanWhole(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                      const StopAsked& stopAsked)
{
    lists.ReserveFor(size);
    Tally tally(lists, 0, 0);
    const std::string_view failure = Walk(buffer, size, tally, stopAsked);
    // However the walk ended, the lists say what it recorded.
    FillListsFromTally(tally, lists);
    return MessageText(failure);
}

// The one track of a file whose header passes and announces one track, when
// that track's chunk lies inside the data and ends exactly at its end.
std::optional<TrackChunk> OnlyTrack(const std::uint8_t* buffer, std::int32_t size)
{
    if (!HeaderPasses(buffer) || buffer[10] * 256 + buffer[11] != 1) {
        return std::nullopt;
    }
    if (size - kHeaderBytes < kChunkHeaderBytes || std::memcmp(buffer + kHeaderBytes, "MTrk", 4) != 0) {
        return std::nullopt;
    }
    const std::int32_t length = ReadSigned32(buffer + kHeaderBytes + 4);
    const std::int64_t start = kHeaderBytes + kChunkHeaderBytes;
    if (length < 0 || size - start != length) {
        return std::nullopt;
    }
    return TrackChunk{start, length};
}

// One part of a track split among threads. Its walk starts at `from` (the
// first part's at the track's start, as the one-thread walk; the others' with
// no running status, by speculation), goes on to `to`, where the next part's
// starts, and on over the window where the two are compared. It records into
// entries firstEntry to firstEntry + entries - 1 of every list, and a walk
// that goes on over the parts after it into theirs too.
struct TrackPart {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t openingEnd = 0;  // where the comparison window after `from` ends
    std::int64_t overlapEnd = 0;  // where the comparison window after `to` ends
    std::size_t firstEntry = 0;
    std::size_t entries = 0;
    std::size_t firstEscape = 0;
};

// What one part's walk gives the join. Its values are in the tally as seen
// between its two windows; the entries recorded outside (which the join may
// drop) are read again for theirs.
struct PartWalk {
    PartWalk(LevelOffsetLists& lists, std::size_t firstEntry, std::size_t firstEscape)
        : tally(lists, firstEntry, firstEscape)
    {
    }

    Tally tally;
    // The points of the walk from `from` up to the opening window's end (not
    // for the first part), and from `to` up to the overlap's end (not for the
    // last part).
    std::vector<WalkPoint> opening;
    std::vector<WalkPoint> overlap;
    // Each list's next entry when the walk left the opening window and when
    // it reached the overlap: the entries between have their values seen.
    //
    // As offsets: an entry recorded before the middle lies before the point
    // where it starts, and one recorded after it at or after the point where
    // it ends.
    std::int64_t middleFrom = 0;
    std::int64_t middleTo = 0;
    // Where the walk got to.
    WalkPoint end;
    std::string_view failure;
};

// Splits the track into `parts` parts of about equal bytes (1 byte at least).
std::vector<TrackPart> SplitTrack(const TrackChunk& track, std::size_t parts)
{
    const std::int64_t end = track.start + track.length;
    const auto boundary = [&](std::size_t p) {
        return track.start + track.length * static_cast<std::int64_t>(p) / static_cast<std::int64_t>(parts);
    };
    std::vector<TrackPart> split;
    std::size_t firstEntry = 0;
    std::size_t firstEscape = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        TrackPart part;
        part.from = boundary(p);
        part.to = boundary(p + 1);
        part.openingEnd = p == 0 ? part.from : std::min(part.to, part.from + kTrackSplitAgreementBytes);
        part.overlapEnd = p + 1 == parts ? end : std::min(end, part.to + kTrackSplitAgreementBytes);
        part.firstEntry = firstEntry;
        // Every entry takes at least three bytes of event from `from` on.
        part.entries = OffsetEntriesFor(static_cast<std::int32_t>(part.overlapEnd - part.from)) + 1;
        part.firstEscape = firstEscape;
        firstEntry += part.entries;
        firstEscape += OffsetEscapesFor(part.entries);
        split.push_back(part);
    }
    return split;
}

// Walks event by event from `point` while before `limit`, noting each point
// reached there (the first included), kTrackSplitAgreementPoints at most.
std::string_view WalkNotingPoints(const std::uint8_t* buffer, std::int32_t size, WalkPoint& point,
                                  std::int64_t limit, Tally& tally, std::vector<WalkPoint>& points)
{
    while (point.at < limit && points.size() < kTrackSplitAgreementPoints) {
        points.push_back(point);
        // A limit one byte on is one event: each takes at least its delta time.
        const WalkEnd step = WalkEvents(buffer, size, point, point.at + 1, tally, {});
        if (!step.failure.empty()) {
            return step.failure;
        }
        point = step.point;
    }
    return {};
}

// Walks with a tally that does not see the values (the join reads them for
// the entries it keeps), the entries going on in walk's own.
std::string_view WalkUnseen(const std::uint8_t* buffer, std::int32_t size, std::int64_t limit, PartWalk& walk,
                            std::vector<WalkPoint>* points, const StopAsked& stopAsked)
{
    Tally unseen = Tally::GoingOnFrom(walk.tally);
    std::string_view failure;
    if (points != nullptr) {
        failure = WalkNotingPoints(buffer, size, walk.end, limit, unseen, *points);
    } else {
        const WalkEnd walked = WalkEvents(buffer, size, walk.end, limit, unseen, stopAsked);
        walk.end = walked.point;
        failure = walked.failure;
    }
    walk.tally.TakeEntriesFrom(unseen);
    return failure;
}

// The end of a walk that reached the track's end: exactly there, or the
// failure.
std::string_view EndsAtTheTrackEnd(const PartWalk& walk, std::int64_t end)
{
    return walk.end.at == end ? std::string_view{} : kBadDataText;
}

// One part's walk: the opening window, the middle, the overlap; the last
// part's ends exactly at the track's end.
void WalkPart(const std::uint8_t* buffer, std::int32_t size, const TrackPart& part, bool first, bool last,
              PartWalk& walk, const StopAsked& stopAsked)
{
    walk.end = {static_cast<std::int32_t>(part.from), 0};
    if (!first) {
        // Values seen here may lie before the point where this part takes
        // over: not in the part's own tally.
        walk.failure = WalkUnseen(buffer, size, part.openingEnd, walk, &walk.opening, {});
        walk.middleFrom = walk.end.at;
        if (!walk.failure.empty()) {
            return;
        }
        // Asked once a part as well as within it: a part may be shorter than
        // the bytes between two asks.
        if (stopAsked && stopAsked()) {
            walk.failure = kStoppedText;
            return;
        }
    }
    const WalkEnd middle = WalkEvents(buffer, size, walk.end, part.to, walk.tally, stopAsked);
    walk.middleTo = middle.point.at;
    walk.end = middle.point;
    walk.failure = middle.failure;
    if (!walk.failure.empty()) {
        return;
    }
    walk.failure = last ? EndsAtTheTrackEnd(walk, part.to)
                        : WalkUnseen(buffer, size, part.overlapEnd, walk, &walk.overlap, {});
}

// The walk of an earlier part, which the one-thread walk's is from its point
// of agreement on, going on over a part it never agreed with: to that
// part's end and over its overlap, as the part's own walk would have. Its
// entries run on into that part's region, which its bytes leave room for.
std::string_view GoOnOver(const std::uint8_t* buffer, std::int32_t size, const TrackPart& part, bool last,
                          PartWalk& walk, const StopAsked& stopAsked)
{
    const std::string_view failure = WalkUnseen(buffer, size, part.to, walk, nullptr, stopAsked);
    if (!failure.empty()) {
        return failure;
    }
    walk.overlap.clear();
    return last ? EndsAtTheTrackEnd(walk, part.to) : WalkUnseen(buffer, size, part.overlapEnd, walk, &walk.overlap, {});
}

// The first point both walks reach, points of each in increasing order.
std::optional<WalkPoint> FirstCommonPoint(const std::vector<WalkPoint>& earlier, const std::vector<WalkPoint>& later)
{
    auto e = earlier.begin();
    auto l = later.begin();
    while (e != earlier.end() && l != later.end()) {
        if (*e == *l) {
            return *e;
        }
        if (e->at <= l->at) {
            ++e;
        } else {
            ++l;
        }
    }
    return std::nullopt;
}

// A part's walk that the joined lists take entries from, from the point
// where it takes over from the one before.
struct Link {
    PartWalk* walk;
    std::int64_t takesOver;
};

// Chains the parts' walks into the one walk: each part's from the first point
// where it agrees with the chain so far; over a part that never agrees (or
// fails before it does), the walk before it goes on, on this thread. The
// walk of the first part is the one-thread walk's, and from a point two walks
// agree on they are one walk: so a chained walk's failure is the file's.
// Returns that failure (empty when none), and the links in file order.
std::string_view ChainParts(const std::uint8_t* buffer, std::int32_t size, const std::vector<TrackPart>& parts,
                            std::vector<PartWalk>& walks, std::vector<Link>& chain, const StopAsked& stopAsked)
{
    chain = {{&walks[0], std::numeric_limits<std::int64_t>::min()}};
    if (!walks[0].failure.empty()) {
        return walks[0].failure;
    }
    for (std::size_t p = 1; p < parts.size(); ++p) {
        PartWalk& walk = *chain.back().walk;
        if (const std::optional<WalkPoint> common = FirstCommonPoint(walk.overlap, walks[p].opening)) {
            chain.push_back({&walks[p], common->at});
            if (!walks[p].failure.empty()) {
                return walks[p].failure;
            }
            continue;
        }
        const std::string_view failure = GoOnOver(buffer, size, parts[p], p + 1 == parts.size(), walk, stopAsked);
        if (!failure.empty()) {
            return failure;
        }
    }
    return {};
}

// The chain's entries as the lists, in file order: each link's from where it
// takes over to where the next does. False, touching no list, when a kind
// has more entries in all than a list holds.
bool JoinChain(const std::uint8_t* buffer, const std::vector<Link>& chain, LevelOffsetLists& lists)
{
    // What a link keeps of one list: its stretch, and the values there.
    struct Kept {
        OffsetStretch stretch;
        std::array<bool, 256> seen;
    };
    const auto keptOf = [&](std::size_t link, std::size_t list) {
        const PartWalk& walk = *chain[link].walk;
        const Tally& tally = walk.tally;
        const OffsetStorage& storage = (lists.*kLevelKinds[list].list).offsets;
        const std::int64_t from = chain[link].takesOver;
        const std::int64_t to =
            link + 1 < chain.size() ? chain[link + 1].takesOver : std::numeric_limits<std::int64_t>::max();
        OffsetReader reader(storage, {tally.firstEntry, tally.Count(EventKindOf(kLevelKinds[list].kind)),
                                      static_cast<std::size_t>(tally.firstEscape[list] - storage.escapes()),
                                      tally.EscapesOf(list), kNoOffsetBefore});
        reader.SkipTo(from);
        Kept kept{reader.Rest(storage), walk.tally.seen[EventKindOf(kLevelKinds[list].kind)]};
        // The kept entries outside the middle, whose values the tally did
        // not see.
        for (; !reader.AtEnd() && reader.Offset() < std::min(walk.middleFrom, to); reader.Advance()) {
            kept.seen[buffer[reader.Offset()]] = true;
        }
        reader.SkipTo(std::max(walk.middleTo, from));
        for (; !reader.AtEnd() && reader.Offset() < to; reader.Advance()) {
            kept.seen[buffer[reader.Offset()]] = true;
        }
        kept.stretch.count = static_cast<std::int32_t>(reader.Entry() - kept.stretch.first);
        const OffsetEscape* const escapes = storage.escapes() + kept.stretch.escape;
        kept.stretch.escapes = static_cast<std::int32_t>(
            std::lower_bound(escapes, escapes + kept.stretch.escapes, reader.Entry(),
                             [](const OffsetEscape& escape, std::size_t entry) { return escape.entry < entry; }) -
            escapes);
        return kept;
    };
    std::vector<Kept> kept;
    kept.reserve(chain.size() * kLevelKindCount);
    for (std::size_t list = 0; list < kLevelKindCount; ++list) {
        std::int64_t total = 0;
        for (std::size_t link = 0; link < chain.size(); ++link) {
            kept.push_back(keptOf(link, list));
            total += kept.back().stretch.count;
        }
        if (total > static_cast<std::int64_t>(kOffsetListCapacity)) {
            return false;
        }
    }
    for (std::size_t list = 0; list < kLevelKindCount; ++list) {
        OffsetList& offsets = lists.*kLevelKinds[list].list;
        std::array<bool, 256> seen{};
        offsets.count = 0;
        offsets.stretches.clear();
        for (std::size_t link = 0; link < chain.size(); ++link) {
            const Kept& one = kept[list * chain.size() + link];
            offsets.count += one.stretch.count;
            if (one.stretch.count > 0) {
                offsets.stretches.push_back(one.stretch);
            }
            for (std::size_t v = 0; v < seen.size(); ++v) {
                seen[v] = seen[v] || one.seen[v];
            }
        }
        offsets.largest = LargestSeen(seen);
    }
    return true;
}

// Room in the lists for every region up to the last (a track part or a range
// of tracks, laid out one after another), and for the one-thread walk too,
// should the file need it.
template <typename Region>
void ReserveForRegionsAndWhole(LevelOffsetLists& lists, std::int32_t size, const Region& last)
{
    const std::size_t wholeEntries = OffsetEntriesFor(size) + 1;
    lists.Reserve(std::max(last.firstEntry + last.entries, wholeEntries),
                  std::max(last.firstEscape + OffsetEscapesFor(last.entries), OffsetEscapesFor(wholeEntries)));
}

// The one track split among up to `threads` threads by speculation: each part
// but the first starts walking at its own offset with no running status, and
// walks on past the next part's start, so that the join finds where each
// part's walk and the one before it agree on a point (a boundary between
// events and the running status there). Where they never agree, the walk
// before goes on over the part. A file the chained walk fails on, or with
// more entries of a kind than a list holds, is walked again by the one
// thread, which says how it fails.
MessageText ScanTrackInParts(const std::uint8_t* buffer, std::int32_t size, const TrackChunk& track,
                             LevelOffsetLists& lists, std::size_t threads, const StopAsked& stopAsked)
{
    const std::size_t partCount = std::min<std::size_t>(threads, static_cast<std::size_t>(track.length));
    if (partCount < 2) {
        return ScanWhole(buffer, size, lists, stopAsked);
    }
    const std::vector<TrackPart> parts = SplitTrack(track, partCount);
    ReserveForRegionsAndWhole(lists, size, parts.back());
    std::vector<PartWalk> walks;
    walks.reserve(parts.size());
    for (const TrackPart& part : parts) {
        PartWalk& walk = walks.emplace_back(lists, part.firstEntry, part.firstEscape);
        // Room for the windows' points, taken here: the threads must not
        // throw. A point takes at least a byte.
        const auto pointsIn = [](std::int64_t bytes) {
            return std::min(static_cast<std::size_t>(bytes), kTrackSplitAgreementPoints);
        };
        walk.opening.reserve(pointsIn(part.openingEnd - part.from));
        walk.overlap.reserve(pointsIn(part.overlapEnd - part.to));
    }
    RunTasks(parts.size(), [&](std::size_t p) {
        WalkPart(buffer, size, parts[p], p == 0, p + 1 == parts.size(), walks[p], stopAsked);
    });
    const auto stopped = [](const PartWalk& walk) { return walk.failure == kStoppedText; };
    if (std::any_of(walks.begin(), walks.end(), stopped)) {
        return MessageText(kStoppedText);
    }
    std::vector<Link> chain;
    const std::string_view failure = ChainParts(buffer, size, parts, walks, chain, stopAsked);
    if (failure == kStoppedText) {
        return MessageText(kStoppedText);
    }
    if (!failure.empty() || !JoinChain(buffer, chain, lists)) {
        return ScanWhole(buffer, size, lists, stopAsked);
    }
    return {};
}

// The walk split over up to threads threads: each takes a contiguous range
// of tracks and records into regions of the lists of its own, and the counts
// and largest values are merged in file order. A file the split cannot walk
// exactly as the one-thread walk would is walked again by the one thread.
MessageText ScanInRanges(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                         std::size_t threads, const StopAsked& stopAsked)
{
    if (const std::optional<TrackChunk> track = OnlyTrack(buffer, size)) {
        return ScanTrackInParts(buffer, size, *track, lists, threads, stopAsked);
    }
    std::vector<TrackChunk> tracks;
    if (!HopOverTracks(buffer, size, tracks)) {
        return ScanWhole(buffer, size, lists, stopAsked);
    }
    const std::vector<TrackRange> ranges = SplitIntoRanges(tracks, std::min(threads, tracks.size()));
    if (ranges.size() < 2) {
        return ScanWhole(buffer, size, lists, stopAsked);
    }
    ReserveForRegionsAndWhole(lists, size, ranges.back());
    std::vector<Tally> tallies;
    tallies.reserve(ranges.size());
    for (const TrackRange& range : ranges) {
        tallies.emplace_back(lists, range.firstEntry, range.firstEscape);
    }
    // One failure per range, each written by its own thread only.
    std::vector<std::string_view> failures(ranges.size());
    RunTasks(ranges.size(), [&](std::size_t r) {
        failures[r] = WalkRange(buffer, size, tracks, ranges[r], tallies[r], stopAsked);
    });
    if (std::find(failures.begin(), failures.end(), kStoppedText) != failures.end()) {
        return MessageText(kStoppedText);
    }
    const bool allPassed = std::all_of(failures.begin(), failures.end(), [](std::string_view f) { return f.empty(); });
    if (!allPassed || !MergeRanges(ranges, tallies, lists)) {
        // Which failure the file meets first, and what the lists then hold,
        // is the one-thread walk's to say.
        return ScanWhole(buffer, size, lists, stopAsked);
    }
    return {};
}

}  // namespace

void LayOutGuard(std::uint8_t* buffer, std::int32_t size)
{
    std::uint8_t* const guard = buffer + size;
    for (std::int32_t k = 0; k < kGuardReadBytes; ++k) {
        guard[k] = static_cast<std::uint8_t>(k);
    }
}

MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists, std::size_t threads,
                     Split split, const StopAsked& stopAsked)
{
    if (threads > 1 && (split == Split::Always || size >= kConcurrentScanMinBytes)) {
        return ScanInRanges(buffer, size, lists, threads, stopAsked);
    }
    return ScanWhole(buffer, size, lists, stopAsked);
}

}  // namespace mivo
