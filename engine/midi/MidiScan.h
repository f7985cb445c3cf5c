// The scan of a Standard MIDI File for its loudness data, and their
// rescaling in place.
#pragma once

#include "TextsAndLimits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

// Where a run of a list's entries lies in its storage.
struct OffsetRun {
    std::size_t first = 0;  // slot of the run's first entry
    std::int32_t count = 0;
};

// A list of byte offsets into a buffer, of at most kOffsetListCapacity.
struct OffsetList {
    // Grown by the scan to what the file can need, plus one spare slot for
    // each region a walk records into (the whole list, or one per range of
    // tracks): the walk writes every event's offset to the next slot of
    // every list, and a full region's next slot is its spare one.
    OffsetStorage offsets;
    // Entries over all runs.
    std::int32_t count = 0;
    // The largest value at the recorded offsets, and at least 1: the scan
    // notes each value as it records it, so the rescale passes over the list
    // once.
    std::int32_t largest = 1;
    // The entries in file order, one run per range of tracks when the tracks
    // were walked concurrently (each range recorded into a region of its
    // own); empty when the entries are slots 0 to count - 1.
    std::vector<OffsetRun> runs;

    // Calls visit(first, n) for each run of entries, in file order.
    template <typename Visit>
    void ForEachRun(Visit&& visit) const
    {
        if (runs.empty()) {
            visit(offsets.data(), count);
            return;
        }
        for (const OffsetRun& run : runs) {
            visit(offsets.data() + run.first, run.count);
        }
    }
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

// The same, with the tracks of a file of kConcurrentScanMinBytes or more
// walked by up to threads threads (ScanMidiConcurrently); smaller files, and
// threads of 0 or 1, take the walk above.
[[nodiscard]] MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                                   std::size_t threads);

// The walk split over up to threads threads, whatever the file's size: each
// takes a contiguous range of tracks and records into regions of the lists of
// its own, and the counts and largest values are merged in file order. A file
// the split cannot walk exactly as the one-thread walk would (format 0, fewer
// than two tracks, a chunk that is not a track or runs past the data, a track
// whose walk fails, more entries of a kind than a list holds) is walked again
// by the one thread. Texts, lists and what the rescale does are therefore
// always those of the one-thread walk. A thread that cannot be started leaves
// its range to the calling thread.
[[nodiscard]] MessageText ScanMidiConcurrently(const std::uint8_t* buffer, std::int32_t size,
                                               LevelOffsetLists& lists, std::size_t threads);

// Rewrites the recorded bytes: per list, value v becomes the nearest integer
// to 127 * v^2 / largest^2; a note-on that was not silent never becomes
// silent. The lists are those the scan filled for this same buffer.
void RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists);

// The same, split over threads threads (RescaleLevelsConcurrently) when the
// lists hold kConcurrentRescaleMinEntries or more.
void RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists, std::size_t threads);

// The rescale split over threads threads whatever the lists hold: each
// rewrites a share of the entries, so every recorded byte is rewritten by
// exactly one of them, and the bytes are those RescaleLevels gives.
void RescaleLevelsConcurrently(std::uint8_t* buffer, const LevelOffsetLists& lists, std::size_t threads);

}  // namespace mivo
