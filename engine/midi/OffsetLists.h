// Where the loudness data bytes of one file lie: four lists of byte offsets,
// one per kind, that the scan fills and the rescale reads.
#pragma once

#include "TextsAndLimits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace mivo {

// An entry whose offset the entry before it in its list cannot lead to, with
// its offset in full.
// Without initialisers: room for them is not touched until written.
struct OffsetEscape {
    std::uint32_t entry;  // index in the storage
    std::int32_t offset;
};

// Whether the entry at `offset` after one at `before` needs its escape: its
// low byte alone says the offset when the two are less than 256 bytes apart.
[[nodiscard]] constexpr bool NeedsEscape(std::uint32_t before, std::uint32_t offset)
{
    return offset - before >= 256;
}
// What a list's last offset is before its first entry, and after each
// kEscapeEveryBytes of the buffer: one before offset 0, so that an entry
// after it has its escape unless its low byte alone is its offset.
inline constexpr std::uint32_t kNoOffsetBefore = 0xFFFFFFFF;
static_assert(!NeedsEscape(kNoOffsetBefore, 254) && NeedsEscape(kNoOffsetBefore, 255));
// The walk gives every list's next entry its escape after each this many
// bytes of the buffer, so that a reader can start from the escape before any
// offset and read at most about this many bytes' entries to reach it.
inline constexpr std::int64_t kEscapeEveryBytes = std::int64_t{1} << 16;

// Where offset lists take their room from, when not from the C++ heap: a
// run's lists take mappings of their own, so that a refused one leaves
// nothing held (platform/FixedMemory.h). `take` gives null when the room
// cannot be had; `giveBack` is told the bytes taken.
struct OffsetRoomSource {
    void* (*take)(std::size_t bytes);
    void (*giveBack)(void* room, std::size_t bytes);
};

// Room for byte offsets into a buffer, allocated but not touched: a page
// becomes memory only when the scan writes to it. Each entry is the low byte
// of its offset, one byte where a whole offset would take four; the entries
// whose offset that does not say (NeedsEscape) have it among the escapes.
class OffsetStorage {
public:
    // Room from the heap, or from `source`, which outlives the storage.
    explicit OffsetStorage(const OffsetRoomSource* source = nullptr) : source_(source) {}
    OffsetStorage(OffsetStorage&& other) noexcept;
    OffsetStorage& operator=(OffsetStorage&& other) noexcept;
    OffsetStorage(const OffsetStorage&) = delete;
    OffsetStorage& operator=(const OffsetStorage&) = delete;
    ~OffsetStorage() { Release(); }

    // Room for at least `entries` entries and `escapes` escapes; what is
    // there may be lost. Throws std::bad_alloc when the room cannot be had.
    void Reserve(std::size_t entries, std::size_t escapes);
    // Gives the room back.
    void Release() noexcept;

    [[nodiscard]] std::uint8_t* data() { return entries_; }
    [[nodiscard]] const std::uint8_t* data() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] OffsetEscape* escapes() { return room_; }
    [[nodiscard]] const OffsetEscape* escapes() const { return room_; }
    [[nodiscard]] std::size_t escapeRoom() const { return escapeRoom_; }

private:
    // The bytes of one block for `entries` and `escapes`.
    [[nodiscard]] static std::size_t BlockBytes(std::size_t entries, std::size_t escapes);

    const OffsetRoomSource* source_;
    // One block: the escapes, then the entries (one allocation, for the
    // heap's lock is shared by every worker).
    OffsetEscape* room_ = nullptr;
    std::uint8_t* entries_ = nullptr;
    std::size_t size_ = 0;
    std::size_t escapeRoom_ = 0;
};

// Where a stretch of a list's entries lies in its storage.
struct OffsetStretch {
    std::size_t first = 0;  // index of the stretch's first entry in the storage
    std::int32_t count = 0;
    std::size_t escape = 0;  // index of the stretch's first escape
    std::int32_t escapes = 0;
    // The offset of the entry before the first, which the first's low byte
    // goes on from unless it has its escape.
    std::uint32_t before = kNoOffsetBefore;
};

// Reads a stretch of a list's entries in order, each as its whole offset.
class OffsetReader {
public:
    OffsetReader(const OffsetStorage& storage, const OffsetStretch& stretch)
        : low_(storage.data()),
          entry_(stretch.first),
          end_(stretch.first + static_cast<std::size_t>(stretch.count)),
          escape_(storage.escapes() + stretch.escape),
          escapesEnd_(escape_ + stretch.escapes),
          nextEscape_(NextEscape()),
          offset_(stretch.before)
    {
        Load();
    }

    [[nodiscard]] bool AtEnd() const { return entry_ == end_; }
    // The offset of the entry at hand; not at the end.
    [[nodiscard]] std::int32_t Offset() const { return static_cast<std::int32_t>(offset_); }
    // The index in the storage of the entry at hand.
    [[nodiscard]] std::size_t Entry() const { return entry_; }
    void Advance()
    {
        ++entry_;
        Load();
    }
    // On to the first entry at `from` or after, by way of the last escape
    // before it: at most about kEscapeEveryBytes' entries read one by one.
    void SkipTo(std::int64_t from);
    // The offset of the stretch's last entry, by way of its last escape; not
    // at the end.
    [[nodiscard]] std::int32_t LastOffset() const;
    // The stretch from the entry at hand to the end.
    [[nodiscard]] OffsetStretch Rest(const OffsetStorage& storage) const
    {
        // The offset one before the one at hand leads to it by its low byte.
        return {entry_, static_cast<std::int32_t>(end_ - entry_), static_cast<std::size_t>(escape_ - storage.escapes()),
                static_cast<std::int32_t>(escapesEnd_ - escape_), offset_ - 1};
    }

private:
    [[nodiscard]] std::size_t NextEscape() const
    {
        return escape_ != escapesEnd_ ? escape_->entry : std::numeric_limits<std::size_t>::max();
    }

    void Load()
    {
        if (entry_ == end_) {
            return;
        }
        if (entry_ == nextEscape_) [[unlikely]] {
            offset_ = static_cast<std::uint32_t>(escape_->offset);
            ++escape_;
            nextEscape_ = NextEscape();
            return;
        }
        // Less than 256 bytes on: the low bytes' difference is the distance.
        offset_ += (low_[entry_] - offset_) & 0xFF;
    }

    const std::uint8_t* low_;
    std::size_t entry_;
    std::size_t end_;
    const OffsetEscape* escape_;
    const OffsetEscape* escapesEnd_;
    std::size_t nextEscape_;  // the entry of escape_, or none
    std::uint32_t offset_;
};

// A list of byte offsets into a buffer, of at most kOffsetListCapacity.
struct OffsetList {
    // Grown by the scan to what the file can need, plus one spare entry for
    // each region a walk records into (the whole list, or one per range of
    // tracks): the walk writes every event's low byte to the next entry of
    // every list, and a full region's next entry is its spare one.
    OffsetStorage offsets;
    // Entries over all stretches.
    std::int32_t count = 0;
    // Escapes of the whole list, when stretches is empty.
    std::int32_t escapes = 0;
    // The largest value at the recorded offsets, and at least 1: the scan
    // notes each value as it records it, so the rescale passes over the list
    // once.
    std::int32_t largest = 1;
    // The entries in file order, one stretch per range of tracks when the
    // tracks were walked concurrently (each range recorded into a region of
    // its own); empty when the entries are 0 to count - 1 and the escapes 0
    // to escapes - 1.
    std::vector<OffsetStretch> stretches;

    // Calls `visit(reader)` with an OffsetReader at each stretch's first
    // entry, in file order.
    template <typename Visit>
    void ForEachStretch(Visit&& visit) const
    {
        if (stretches.empty()) {
            visit(OffsetReader(offsets, {0, count, 0, escapes, kNoOffsetBefore}));
            return;
        }
        for (const OffsetStretch& stretch : stretches) {
            visit(OffsetReader(offsets, stretch));
        }
    }

    // Calls `visit(offset)` for each entry, in file order.
    template <typename Visit>
    void ForEachOffset(Visit&& visit) const
    {
        ForEachStretch([&](OffsetReader reader) {
            for (; !reader.AtEnd(); reader.Advance()) {
                visit(reader.Offset());
            }
        });
    }

    // Makes the list hold exactly `rising` (offsets in increasing order), as
    // one stretch; the largest value stays as it is. Throws std::bad_alloc
    // when the room cannot be had.
    void Assign(const std::vector<std::int32_t>& rising);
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
    // Room in every list for `entries` entries and `escapes` escapes.
    void Reserve(std::size_t entries, std::size_t escapes);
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
// The escapes a region of `entries` entries (OffsetEntriesFor of its bytes,
// and the spare) can need: its first entry, one per 256 bytes the offsets
// move on by and one per 64 KiB, and a bytes' worth of entries is at least
// a third of its bytes.
[[nodiscard]] constexpr std::size_t OffsetEscapesFor(std::size_t entries)
{
    return entries / 64 + 3;
}

}  // namespace mivo
