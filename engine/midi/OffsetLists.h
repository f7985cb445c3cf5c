// Where the loudness data bytes of one file lie: four lists of byte offsets,
// one per kind, that the scan fills and the rescale reads.
#pragma once

#include "TextsAndLimits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mivo {

// Where offset lists take their room from, when not from the C++ heap: a
// run's lists take mappings of their own, so that a refused one leaves
// nothing held (platform/FixedMemory.h). `take` gives null when the room
// cannot be had; `giveBack` is told the bytes taken.
struct OffsetRoomSource {
    void* (*take)(std::size_t bytes);
    void (*giveBack)(void* room, std::size_t bytes);
};

// Room for byte offsets into a buffer, allocated but not touched: a page
// becomes memory only when the scan writes to it.
class OffsetStorage {
public:
    // Room from the heap, or from `source`, which outlives the storage.
    explicit OffsetStorage(const OffsetRoomSource* source = nullptr) : source_(source) {}
    OffsetStorage(OffsetStorage&& other) noexcept;
    OffsetStorage& operator=(OffsetStorage&& other) noexcept;
    OffsetStorage(const OffsetStorage&) = delete;
    OffsetStorage& operator=(const OffsetStorage&) = delete;
    ~OffsetStorage() { Release(); }

    // Room for at least `entries` offsets; what is there may be lost. Throws
    // std::bad_alloc when the room cannot be had.
    void Reserve(std::size_t entries);
    // Gives the room back.
    void Release() noexcept;

    [[nodiscard]] std::int32_t* data() { return entries_; }
    [[nodiscard]] const std::int32_t* data() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    std::int32_t& operator[](std::size_t i) { return entries_[i]; }
    const std::int32_t& operator[](std::size_t i) const { return entries_[i]; }

private:
    const OffsetRoomSource* source_;
    std::int32_t* entries_ = nullptr;
    std::size_t size_ = 0;
};

// Where a stretch of a list's entries lies in its storage.
struct OffsetStretch {
    std::size_t first = 0;  // index of the stretch's first entry in the storage
    std::int32_t count = 0;
};

// A list of byte offsets into a buffer, of at most kOffsetListCapacity.
struct OffsetList {
    // Grown by the scan to what the file can need, plus one spare entry for
    // each region a walk records into (the whole list, or one per range of
    // tracks): the walk writes every event's offset to the next entry of
    // every list, and a full region's next entry is its spare one.
    OffsetStorage offsets;
    // Entries over all stretches.
    std::int32_t count = 0;
    // The largest value at the recorded offsets, and at least 1: the scan
    // notes each value as it records it, so the rescale passes over the list
    // once.
    std::int32_t largest = 1;
    // The entries in file order, one stretch per range of tracks when the
    // tracks were walked concurrently (each range recorded into a region of
    // its own); empty when the entries are 0 to count - 1.
    std::vector<OffsetStretch> stretches;

    // Calls `visit(first, n)` for each stretch of entries, in file order.
    template <typename Visit>
    void ForEachStretch(Visit&& visit) const
    {
        if (stretches.empty()) {
            visit(offsets.data(), count);
            return;
        }
        for (const OffsetStretch& stretch : stretches) {
            visit(offsets.data() + stretch.first, stretch.count);
        }
    }
};

// The four kinds of loudness data byte. Their numbers index kLevelKinds and
// the scan's per-kind tables (whose layout its inner loop is tuned to).
enum class LevelKind : std::uint8_t { NoteOff, NoteOn, Volume, Expression };

// Where the four kinds of loudness data byte lie in one file. Each worker of
// a run owns one and reuses it from file to file; the scan grows the lists to
// what the file in hand can need and no further.
struct LevelOffsetLists {
    OffsetList VolumeOffsets;      // value bytes of controller 7
    OffsetList ExpressionOffsets;  // value bytes of controller 11
    OffsetList NoteOnOffsets;      // velocity bytes of note-ons, velocity 0 included
    OffsetList NoteOffOffsets;     // velocity bytes of note-offs

    LevelOffsetLists() = default;
    // Lists whose room comes from `source`, which outlives them.
    explicit LevelOffsetLists(const OffsetRoomSource& source);

    // The list of `kind`.
    [[nodiscard]] OffsetList& operator[](LevelKind kind);
    [[nodiscard]] const OffsetList& operator[](LevelKind kind) const;

    // Room in every list for what a file of `size` bytes can record. Throws
    // std::bad_alloc when it cannot be had.
    void ReserveFor(std::int32_t size);
    // Gives every list's room back.
    void Release();
};

// What sets each kind apart beyond its list: the one table of the kinds,
// indexed by LevelKind. The scan's event table says which events record
// into which kind.
struct LevelKindRule {
    LevelKind kind;
    OffsetList LevelOffsetLists::*list;
    // A note-on that was audible stays audible: velocity 0 would make it a
    // note-off.
    bool keepsAudible;
};
inline constexpr std::array<LevelKindRule, 4> kLevelKinds = {{
    {LevelKind::NoteOff, &LevelOffsetLists::NoteOffOffsets, false},
    {LevelKind::NoteOn, &LevelOffsetLists::NoteOnOffsets, true},
    {LevelKind::Volume, &LevelOffsetLists::VolumeOffsets, false},
    {LevelKind::Expression, &LevelOffsetLists::ExpressionOffsets, false},
}};
inline constexpr std::size_t kLevelKindCount = kLevelKinds.size();
static_assert([] {
    for (std::size_t i = 0; i < kLevelKinds.size(); ++i) {
        if (static_cast<std::size_t>(kLevelKinds[i].kind) != i) {
            return false;
        }
    }
    return true;
}(), "kLevelKinds lists the kinds in the order of their numbers");

// The number of `kind`, an index into kLevelKinds and per-kind arrays.
[[nodiscard]] constexpr std::size_t IndexOf(LevelKind kind)
{
    return static_cast<std::size_t>(kind);
}

inline OffsetList& LevelOffsetLists::operator[](LevelKind kind)
{
    return this->*kLevelKinds[IndexOf(kind)].list;
}

inline const OffsetList& LevelOffsetLists::operator[](LevelKind kind) const
{
    return this->*kLevelKinds[IndexOf(kind)].list;
}

// The entries a list can need for a file of `size` bytes: each recorded byte
// takes at least three bytes of event (delta time, note or controller,
// value), and the last event may run into the guard. Never more than
// kOffsetListCapacity.
[[nodiscard]] std::size_t OffsetEntriesFor(std::int32_t size);

}  // namespace mivo
