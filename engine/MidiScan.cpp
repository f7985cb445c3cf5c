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

// Where the walk records, by kind. Events of no kind are written to a slot
// that is never counted, so that every event takes the same path. Counts and
// largest values are kept here during the walk and handed to the lists when
// the walk ends, however it ends.
class Recorder {
public:
    explicit Recorder(LevelOffsetLists& lists)
        : targets_{nullptr, &lists.NoteOffOffsets, &lists.NoteOnOffsets, &lists.VolumeOffsets, &lists.ExpressionOffsets}
    {
        offsets_[kNone] = &discarded_;
        for (int kind = kNoteOff; kind < kKindCount; ++kind) {
            offsets_[kind] = targets_[kind]->offsets.data();
        }
    }
    ~Recorder()
    {
        for (int kind = kNoteOff; kind < kKindCount; ++kind) {
            targets_[kind]->count = counts_[kind];
            targets_[kind]->largest = largest_[kind];
        }
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // False when the list of that kind is full.
    [[nodiscard]] bool Record(std::uint8_t kind, std::int64_t offset, std::uint8_t value)
    {
        std::int32_t& count = counts_[kind];
        if (static_cast<std::size_t>(count) == kOffsetListCapacity) {
            return false;
        }
        offsets_[kind][count] = static_cast<std::int32_t>(offset);
        largest_[kind] = std::max<std::int32_t>(largest_[kind], value);
        count += kind != kNone;
        return true;
    }

private:
    std::array<OffsetList*, kKindCount> targets_;
    std::array<std::int32_t*, kKindCount> offsets_{};
    std::array<std::int32_t, kKindCount> counts_{};
    std::array<std::int32_t, kKindCount> largest_{1, 1, 1, 1, 1};
    std::int32_t discarded_ = 0;
};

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

// One track's events. Positions are absolute offsets into the buffer; an
// event may start at most at the end of the file data, and everything a
// channel event reads beyond that lies in the guard. Returns the empty text
// and sets end to where the walk stopped, or a failure text.
MessageText ScanTrackEvents(const std::uint8_t* buffer, std::int64_t size, std::int64_t start,
                            std::int32_t trackLength, Recorder& recorder, std::int64_t& end)
{
    // Only channel statuses run on; 0 until the track has one, and a data
    // byte in status position then is an event that consumes nothing.
    std::uint8_t running = 0;
    std::int64_t at = start;
    while (at - start < trackLength) {
        if (at > size) {
            return MessageText(kBadDataText);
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
        const EventShape shape = kEventShapes[status];
        if (shape.hasLength) {
            const auto eventBytes = LengthEventBytes(buffer, size, at, status);
            if (!eventBytes) {
                return MessageText(kBadDataText);
            }
            at += *eventBytes;
            continue;
        }
        // Status 0 (a data byte before any status) records and skips nothing:
        // that byte is read again as the next event's delta time.
        const std::uint8_t kind = shape.kind == kController ? kControllerKinds[buffer[at]] : shape.kind;
        if (!recorder.Record(kind, at + 1, buffer[at + 1])) {
            return MessageText(kTooManyLevelsText);
        }
        at += shape.dataBytes;
    }
    if (at - start != trackLength) {
        return MessageText(kBadDataText);
    }
    end = at;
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

MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists)
{
    Recorder recorder(lists);
    if (!HeaderPasses(buffer)) {
        return MessageText(kUnsupportedFormatText);
    }
    // The time division (bytes 12-13) does not matter here.
    const int trackCount = buffer[10] * 256 + buffer[11];
    std::int64_t cur = kHeaderBytes;
    for (int track = 0; track < trackCount; ++track) {
        // cur never lies more than a few bytes past the file data here: every
        // walk ends within a channel event of the end, well inside the guard.
        if (std::memcmp(buffer + cur, "MTrk", 4) != 0) {
            return MessageText(kBadFormatText);
        }
        const std::int32_t trackLength = ReadSigned32(buffer + cur + 4);
        cur += kChunkHeaderBytes;
        // Events after an end-of-track meta event are scanned like any other:
        // the declared length, not the meta event, bounds the track.
        MessageText text = ScanTrackEvents(buffer, size, cur, trackLength, recorder, cur);
        if (!text.empty()) {
            return text;
        }
    }
    if (cur != size) {
        return MessageText(kBadLengthText);
    }
    return {};
}

void RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists)
{
    RescaleList(buffer, lists.VolumeOffsets, false);
    RescaleList(buffer, lists.ExpressionOffsets, false);
    RescaleList(buffer, lists.NoteOnOffsets, true);
    RescaleList(buffer, lists.NoteOffOffsets, false);
}

}  // namespace mivo
