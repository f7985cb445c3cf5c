// The scan of a Standard MIDI File for its loudness data, and their
// rescaling in place.
#pragma once

#include "TextsAndLimits.h"

#include <array>
#include <cstdint>

namespace mivo {

// A fixed-capacity list of byte offsets into a buffer.
struct OffsetList {
    // One spare slot past the capacity: the walk writes every event's offset
    // to the next slot of every list, and a full list's next slot is this.
    std::array<std::int32_t, kOffsetListCapacity + 1> offsets;
    std::int32_t count = 0;
    // The largest value at the recorded offsets, and at least 1: the scan
    // notes each value as it records it, so the rescale passes over the list
    // once.
    std::int32_t largest = 1;
};

// Where the four kinds of loudness data byte lie in one file. Large (256 MB of
// address space): keep instances static, never on the stack.
struct LevelOffsetLists {
    OffsetList VolumeOffsets;      // value bytes of controller 7
    OffsetList ExpressionOffsets;  // value bytes of controller 11
    OffsetList NoteOnOffsets;      // velocity bytes of note-ons, velocity 0 included
    OffsetList NoteOffOffsets;     // velocity bytes of note-offs
};

// Lays the guard out after the size bytes of file data in buffer: the ramp
// 00 01 02 .. over the kGuardReadBytes bytes there, all the scan can read past
// the data. The rest of the guard area is never read and stays as it was.
void LayOutGuard(std::uint8_t* buffer, std::int32_t size);

// Walks the file of size bytes in buffer, whose guard LayOutGuard has laid
// out, and records the loudness data bytes in lists
// (whose counts start at zero). Returns the empty text on success. Never
// writes to buffer.
[[nodiscard]] MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists);

// Rewrites the recorded bytes: per list, value v becomes the nearest integer
// to 127 * v^2 / largest^2; a note-on that was not silent never becomes
// silent. The lists are those the scan filled for this same buffer.
void RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists);

}  // namespace mivo
