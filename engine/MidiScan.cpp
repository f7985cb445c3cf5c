#include "MidiScan.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace mivo {

namespace {

constexpr std::int64_t kHeaderBytes = 14;
constexpr std::int64_t kChunkHeaderBytes = 8;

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

// What an event does, by its status, looked up rather than branched on: the
// mix of event kinds in real files defeats branch prediction.
enum Kind : std::uint8_t { kNone, kNoteOff, kNoteOn, kVolume, kExpression, kKindCount, kController = kKindCount };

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
        shape.kind = high == 0x8 ? kNoteOff : high == 0x9 ? kNoteOn : high == 0xB ? kController : kNone;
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
    kinds[7] = kVolume;
    kinds[11] = kExpression;
    return kinds;
}();

// How far each list's next slot moves for an event of a kind: by one for the
// kind's own list. Looked up, since a comparison per list compiles to jumps.
struct ListSteps {
    std::uint8_t noteOff = 0;
    std::uint8_t noteOn = 0;
    std::uint8_t volume = 0;
    std::uint8_t expression = 0;
};

constexpr std::array<ListSteps, kKindCount> kListSteps = {{
    {},
    {.noteOff = 1},
    {.noteOn = 1},
    {.volume = 1},
    {.expression = 1},
}};

// Where the walk records: the next free slot of every list, the number of
// entries over all lists, and which values each kind has shown (the largest
// is picked out after the walk). Each track's walk copies the slots and the
// number into locals, so that they stay in registers through its events.
struct Tally {
    explicit Tally(LevelOffsetLists& lists)
        : noteOff(lists.NoteOffOffsets.offsets.data()), noteOn(lists.NoteOnOffsets.offsets.data()),
          volume(lists.VolumeOffsets.offsets.data()), expression(lists.ExpressionOffsets.offsets.data())
    {
    }

    std::int32_t* noteOff;
    std::int32_t* noteOn;
    std::int32_t* volume;
    std::int32_t* expression;
    std::int64_t recorded = 0;
    // seen[kind][v]: a byte of that kind had the value v. A store without a
    // load, where a running maximum would wait for the previous event's.
    std::array<std::array<bool, 256>, kKindCount> seen{};
};

// True when the list that an event of kind goes to holds all it can.
bool ListFull(std::uint8_t kind, const Tally& tally, const LevelOffsetLists& lists)
{
    const auto full = [](const std::int32_t* next, const OffsetList& list) {
        return static_cast<std::size_t>(next - list.offsets.data()) == kOffsetListCapacity;
    };
    switch (kind) {
    case kNoteOff:
        return full(tally.noteOff, lists.NoteOffOffsets);
    case kNoteOn:
        return full(tally.noteOn, lists.NoteOnOffsets);
    case kVolume:
        return full(tally.volume, lists.VolumeOffsets);
    case kExpression:
        return full(tally.expression, lists.ExpressionOffsets);
    default:
        return false;
    }
}

// Hands the walk's tally to the lists: counts and largest values.
void HandOver(const Tally& tally, LevelOffsetLists& lists)
{
    const auto hand = [&](const std::int32_t* next, std::uint8_t kind, OffsetList& list) {
        list.count = static_cast<std::int32_t>(next - list.offsets.data());
        list.largest = 1;
        for (int v = 255; v > 1; --v) {
            if (tally.seen[kind][static_cast<std::size_t>(v)]) {
                list.largest = v;
                break;
            }
        }
    };
    hand(tally.noteOff, kNoteOff, lists.NoteOffOffsets);
    hand(tally.noteOn, kNoteOn, lists.NoteOnOffsets);
    hand(tally.volume, kVolume, lists.VolumeOffsets);
    hand(tally.expression, kExpression, lists.ExpressionOffsets);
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

// Where a track's walk stopped, and its failure text, empty when the track
// ended exactly at its declared length.
struct TrackEnd {
    std::int64_t at = 0;
    std::string_view failure;
};

// One track's events. Positions are absolute offsets into the buffer; an
// event may start at most at the end of the file data, and everything a
// channel event reads beyond that lies in the guard.
TrackEnd ScanTrackEvents(const std::uint8_t* buffer, std::int64_t size, std::int64_t start,
                         std::int32_t trackLength, Tally& tally, const LevelOffsetLists& lists)
{
    std::int32_t* noteOff = tally.noteOff;
    std::int32_t* noteOn = tally.noteOn;
    std::int32_t* volume = tally.volume;
    std::int32_t* expression = tally.expression;
    std::int64_t recorded = tally.recorded;
    auto& seen = tally.seen;
    // Only channel statuses run on; 0 until the track has one, and a data
    // byte in status position then is an event that consumes nothing.
    std::uint8_t running = 0;
    const std::int64_t end = start + trackLength;
    std::int64_t at = start;
    std::string_view failure;
    while (at < end) {
        if (at > size) {
            failure = kBadDataText;
            break;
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
            tally.noteOff = noteOff;
            tally.noteOn = noteOn;
            tally.volume = volume;
            tally.expression = expression;
            if (ListFull(kind, tally, lists)) {
                failure = kTooManyLevelsText;
                break;
            }
        }
        // Every list's next slot takes the offset and only the event's own
        // list moves on: no branch on the kind, which real files mix too
        // irregularly to predict. A full list's slot is its spare one.
        const auto offset = static_cast<std::int32_t>(at + 1);
        *noteOff = offset;
        *noteOn = offset;
        *volume = offset;
        *expression = offset;
        const ListSteps& step = kListSteps[kind];
        noteOff += step.noteOff;
        noteOn += step.noteOn;
        volume += step.volume;
        expression += step.expression;
        recorded += kind != kNone;
        seen[kind][buffer[at + 1]] = true;
        at += shape.dataBytes;
    }
    tally.noteOff = noteOff;
    tally.noteOn = noteOn;
    tally.volume = volume;
    tally.expression = expression;
    tally.recorded = recorded;
    if (failure.empty() && at != end) {
        failure = kBadDataText;
    }
    return {at, failure};
}

// The header and every track; the failure text, empty when all passed.
std::string_view Walk(const std::uint8_t* buffer, std::int32_t size, Tally& tally, const LevelOffsetLists& lists)
{
    if (!HeaderPasses(buffer)) {
        return kUnsupportedFormatText;
    }
    // The time division (bytes 12-13) does not matter here.
    const int trackCount = buffer[10] * 256 + buffer[11];
    std::int64_t cur = kHeaderBytes;
    for (int track = 0; track < trackCount; ++track) {
        // The ramp never spells "MTrk": a chunk that passes lies in the data.
        if (std::memcmp(buffer + cur, "MTrk", 4) != 0) {
            return kBadFormatText;
        }
        const std::int32_t trackLength = ReadSigned32(buffer + cur + 4);
        // Events after an end-of-track meta event are scanned like any other:
        // the declared length, not the meta event, bounds the track.
        const TrackEnd trackEnd = ScanTrackEvents(buffer, size, cur + kChunkHeaderBytes, trackLength, tally, lists);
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

// The rescaled value for every v from 0 to 255 when the largest is m.
std::array<std::uint8_t, 256> RescaleTable(int m, bool keepAudible)
{
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        // Equals (v*v / (m*m)) * 127 + 0.5 truncated, without rounding issues.
        int scaled = (2 * kFullLevel * v * v + m * m) / (2 * m * m);
        // A note-on of velocity 0 is a note-off: an audible note must stay audible.
        if (keepAudible && v != 0 && scaled == 0) {
            scaled = 1;
        }
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::min(scaled, 255));
    }
    return table;
}

void RescaleList(std::uint8_t* buffer, const OffsetList& list, bool keepAudible)
{
    const auto table = RescaleTable(list.largest, keepAudible);
    const std::int32_t* offsets = list.offsets.data();
    for (std::int32_t i = 0; i < list.count; ++i) {
        buffer[offsets[i]] = table[buffer[offsets[i]]];
    }
}

}  // namespace

void LayOutGuard(std::uint8_t* buffer, std::int32_t size)
{
    std::uint8_t* const guard = buffer + size;
    for (std::int32_t k = 0; k < kGuardReadBytes; ++k) {
        guard[k] = static_cast<std::uint8_t>(k);
    }
}

void OffsetStorage::Reserve(std::size_t entries)
{
    if (entries <= size_) {
        return;
    }
    slots_.reset();
    size_ = 0;
    // Not value-initialised: untouched pages cost no memory.
    slots_.reset(new std::int32_t[entries]);
    size_ = entries;
}

void OffsetStorage::Release()
{
    slots_.reset();
    size_ = 0;
}

std::size_t OffsetEntriesFor(std::int32_t size)
{
    const std::size_t events = static_cast<std::size_t>(std::max<std::int32_t>(size, 0)) / 3 + 2;
    return std::min(events, kOffsetListCapacity);
}

void LevelOffsetLists::ReserveFor(std::int32_t size)
{
    const std::size_t entries = OffsetEntriesFor(size) + 1;  // and the spare slot
    for (OffsetList* list : {&VolumeOffsets, &ExpressionOffsets, &NoteOnOffsets, &NoteOffOffsets}) {
        list->offsets.Reserve(entries);
    }
}

void LevelOffsetLists::Release()
{
    for (OffsetList* list : {&VolumeOffsets, &ExpressionOffsets, &NoteOnOffsets, &NoteOffOffsets}) {
        list->offsets.Release();
        list->count = 0;
        list->largest = 1;
    }
}

MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists)
{
    lists.ReserveFor(size);
    Tally tally(lists);
    const std::string_view failure = Walk(buffer, size, tally, lists);
    // However the walk ended, the lists say what it recorded.
    HandOver(tally, lists);
    return MessageText(failure);
}

void RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists)
{
    RescaleList(buffer, lists.VolumeOffsets, false);
    RescaleList(buffer, lists.ExpressionOffsets, false);
    RescaleList(buffer, lists.NoteOnOffsets, true);
    RescaleList(buffer, lists.NoteOffOffsets, false);
}

}  // namespace mivo
