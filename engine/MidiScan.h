// The scan of a Standard MIDI File for its loudness data, and their
// rescaling in place.
#pragma once

#include "TextsAndLimits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mivo {

// Room for byte offsets into a buffer, allocated but not touched: a page
// becomes memory only when the scan writes to it.
class OffsetStorage {
public:
    // Room for at least entries offsets; what is there may be lost. Throws
    // std::bad_alloc when the room cannot be had.
    void Reserve(std::size_t entries);
    // Gives the room back.
    void Release();

    [[nodiscard]] std::int32_t* data() { return slots_.get(); }
    [[nodiscard]] const std::int32_t* data() const { return slots_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    std::int32_t& operator[](std::size_t i) { return slots_[i]; }
    const std::int32_t& operator[](std::size_t i) const { return slots_[i]; }

private:
    std::unique_ptr<std::int32_t[]> slots_;
    std::size_t size_ = 0;
};

// A list of byte offsets into a buffer, of at most kOffsetListCapacity.
struct OffsetList {
    // Grown by the scan to what the file can need, plus one spare slot: the
    // walk writes every event's offset to the next slot of every list, and a
    // full list's next slot is the spare one.
    OffsetStorage offsets;
    std::int32_t count = 0;
    // The largest value at the recorded offsets, and at least 1: the scan
    // notes each value as it records it, so the rescale passes over the list
    // once.
    std::int32_t largest = 1;
};

// Where the four kinds of loudness data byte lie in one file. Each worker of
// a run owns one and reuses it from file to file; the scan grows the lists to
// what the file in hand can need and no further.
struct LevelOffsetLists {
    OffsetList VolumeOffsets;      // value bytes of controller 7
    OffsetList ExpressionOffsets;  // value bytes of controller 11
    OffsetList NoteOnOffsets;      // velocity bytes of note-ons, velocity 0 included
    OffsetList NoteOffOffsets;     // velocity bytes of note-offs

    // Room in every list for what a file of size bytes can record. Throws
    // std::bad_alloc when it cannot be had.
    void ReserveFor(std::int32_t size);
    // Gives every list's room back.
    void Release();
};

// The entries a list can need for a file of size bytes: each recorded byte
// takes at least three bytes of event (delta time, note or controller,
// value), and the last event may run into the guard. Never more than
// kOffsetListCapacity.
[[nodiscard]] std::size_t OffsetEntriesFor(std::int32_t size);

// Lays the guard out after the size bytes of file data in buffer: the ramp
// 00 01 02 .. over the kGuardReadBytes bytes there, all the scan can read past
// the data. The rest of the guard area is never read and stays as it was.
void LayOutGuard(std::uint8_t* buffer, std::int32_t size);

// Walks the file of size bytes in buffer, whose guard LayOutGuard has laid
// out, and records the loudness data bytes in lists, growing them to what
// the file can need (std::bad_alloc when that room cannot be had). Returns
// the empty text on success. Never writes to buffer.
[[nodiscard]] MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists);

// Rewrites the recorded bytes: per list, value v becomes the nearest integer
// to 127 * v^2 / largest^2; a note-on that was not silent never becomes
// silent. The lists are those the scan filled for this same buffer.
void RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists);

}  // namespace mivo
