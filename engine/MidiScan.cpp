#include "MidiScan.h"

#include <algorithm>
#include <cstring>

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

[[nodiscard]] bool Record(OffsetList& list, std::int64_t offset)
{
    if (list.Full()) {
        return false;
    }
    list.offsets[static_cast<std::size_t>(list.count++)] = static_cast<std::int32_t>(offset);
    return true;
}

// One track's events. Positions are absolute offsets into the buffer; an
// event may start at most at the end of the file data, and everything a
// channel event reads beyond that lies in the guard. Returns the empty text
// and sets end to where the walk stopped, or a failure text.
MessageText ScanTrackEvents(const std::uint8_t* buffer, std::int64_t size, std::int64_t start,
                            std::int32_t trackLength, LevelOffsetLists& lists, std::int64_t& end)
{
    const MessageText tooMany(kTooManyLevelsText);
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
        std::uint8_t status = buffer[at];
        if (status >= 0x80) {
            ++at;
            if (status < 0xF0) {
                running = status;
            }
        } else {
            status = running;
        }
        switch (status >> 4) {
        case 0x8:
            if (!Record(lists.NoteOffOffsets, at + 1)) return tooMany;
            at += 2;
            break;
        case 0x9:
            if (!Record(lists.NoteOnOffsets, at + 1)) return tooMany;
            at += 2;
            break;
        case 0xB:
            if (buffer[at] == 7 && !Record(lists.VolumeOffsets, at + 1)) return tooMany;
            if (buffer[at] == 11 && !Record(lists.ExpressionOffsets, at + 1)) return tooMany;
            at += 2;
            break;
        case 0xA:
        case 0xE:
            at += 2;
            break;
        case 0xC:
        case 0xD:
            at += 1;
            break;
        case 0xF: {
            // System-exclusive (F0), escape (F7) and meta (FF, after its type
            // byte) events carry a length; their bytes must lie in the file.
            // The other system statuses consume nothing.
            if (status != 0xF0 && status != 0xF7 && status != 0xFF) {
                break;
            }
            const std::int64_t typeBytes = status == 0xFF ? 1 : 0;
            const Quantity length = ReadQuantity(buffer + at + typeBytes);
            if (length.bytes == 0) {
                return MessageText(kBadDataText);
            }
            const std::int64_t eventBytes = typeBytes + length.bytes + length.value;
            if (size - at < eventBytes) {
                return MessageText(kBadDataText);
            }
            at += eventBytes;
            break;
        }
        default:
            // Status 0: a data byte before any status. It is not skipped: it
            // is read again as the next event's delta time.
            break;
        }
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
    if (list.count == 0) {
        return;
    }
    const auto* first = list.offsets.data();
    const auto* last = first + list.count;
    int m = 1;
    for (const auto* offset = first; offset != last; ++offset) {
        m = std::max<int>(m, buffer[*offset]);
    }
    const auto table = RescaleTable(m, keepAudible);
    for (const auto* offset = first; offset != last; ++offset) {
        buffer[*offset] = table[buffer[*offset]];
    }
}

}  // namespace

MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists)
{
    for (OffsetList* list : {&lists.VolumeOffsets, &lists.ExpressionOffsets, &lists.NoteOnOffsets, &lists.NoteOffOffsets}) {
        list->count = 0;
    }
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
        MessageText text = ScanTrackEvents(buffer, size, cur, trackLength, lists, cur);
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
