/*
 * Manages the room behind lists of rising byte offsets, packs the offsets to one byte an entry and
 * reads them back. Reserve gets a single block and Release returns it. Assign fills the block, and
 * OffsetReader walks it by adding low-byte differences, starting afresh at each escape. SkipTo and
 * LastOffset jump by way of the escapes instead of walking every entry.
 */
#include "midi/OffsetLists.h"

#include <algorithm>
#include <new>
#include <utility>

namespace mivo {

// source_ is copied, not taken, so the emptied storage can still reserve from the same source.
OffsetStorage::OffsetStorage(OffsetStorage&& other) noexcept
    : source_(other.source_),
      room_(std::exchange(other.room_, nullptr)),
      entries_(std::exchange(other.entries_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      escapeRoom_(std::exchange(other.escapeRoom_, 0))
{
}

OffsetStorage& OffsetStorage::operator=(OffsetStorage&& other) noexcept
{
    if (this != &other) {
        // Must come before source_ changes: the block goes back to the source it was taken from.
        Release();
        source_ = other.source_;
        room_ = std::exchange(other.room_, nullptr);
        entries_ = std::exchange(other.entries_, nullptr);
        size_ = std::exchange(other.size_, 0);
        escapeRoom_ = std::exchange(other.escapeRoom_, 0);
    }
    return *this;
}

std::size_t OffsetStorage::BlockBytes(std::size_t entries, std::size_t escapes)
{
    return escapes * sizeof(OffsetEscape) + entries;
}

void OffsetStorage::Reserve(std::size_t entries, std::size_t escapes)
{
    if (entries <= size_ && escapes <= escapeRoom_) {
        return;
    }
    // Neither size shrinks, and both are read before Release sets them to zero.
    const std::size_t escapeRoom = std::max(escapes, escapeRoom_);
    const std::size_t entryRoom = std::max(entries, size_);
    // The old block goes first, so the two are never held together; if the new room is refused,
    // the storage is left empty.
    Release();
    const std::size_t bytes = BlockBytes(entryRoom, escapeRoom);
    if (source_ == nullptr) {
        // Not value-initialised: untouched pages cost no memory.
        room_ = new OffsetEscape[(bytes + sizeof(OffsetEscape) - 1) / sizeof(OffsetEscape)];
    } else {
        room_ = static_cast<OffsetEscape*>(source_->take(bytes));
        if (room_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    entries_ = reinterpret_cast<std::uint8_t*>(room_ + escapeRoom);
    size_ = entryRoom;
    escapeRoom_ = escapeRoom;
}

void OffsetStorage::Release() noexcept
{
    if (room_ == nullptr) {
        return;
    }
    if (source_ == nullptr) {
        delete[] room_;
    } else {
        // The byte count is worked out again from the sizes, so they are cleared only afterwards.
        source_->giveBack(room_, BlockBytes(size_, escapeRoom_));
    }
    room_ = nullptr;
    entries_ = nullptr;
    size_ = 0;
    escapeRoom_ = 0;
}

void OffsetReader::SkipTo(std::int64_t from)
{
    // The last escape at or before from, if it lies ahead.
    const OffsetEscape* const after = std::upper_bound(
        escape_, escapesEnd_, from, [](std::int64_t at, const OffsetEscape& escape) { return at < escape.offset; });
    if (after != escape_ && !AtEnd() && after[-1].entry > entry_) {
        entry_ = after[-1].entry;
        escape_ = after - 1;
        // Load takes the full offset only when entry_ equals nextEscape_, so this is refreshed
        // first.
        nextEscape_ = NextEscape();
        Load();
    }
    while (!AtEnd() && Offset() < from) {
        Advance();
    }
}

std::int32_t OffsetReader::LastOffset() const
{
    // A copy does the walking, so this reader stays at its entry.
    OffsetReader reader = *this;
    if (reader.escapesEnd_ != reader.escape_ && reader.escapesEnd_[-1].entry > reader.entry_) {
        reader.escape_ = reader.escapesEnd_ - 1;
        reader.entry_ = reader.escape_->entry;
        reader.nextEscape_ = reader.NextEscape();
        reader.Load();
    }
    std::int32_t last = reader.Offset();
    for (reader.Advance(); !reader.AtEnd(); reader.Advance()) {
        last = reader.Offset();
    }
    return last;
}

void OffsetList::Assign(const std::vector<std::int32_t>& rising)
{
    // In the worst case every entry needs an escape.
    offsets.Reserve(rising.size(), rising.size());
    std::uint32_t before = kNoOffsetBefore;
    escapes = 0;
    for (std::size_t i = 0; i < rising.size(); ++i) {
        const auto offset = static_cast<std::uint32_t>(rising[i]);
        offsets.data()[i] = static_cast<std::uint8_t>(offset);
        // The second test catches a step into another 64 KiB block: 65535 to 65537 is only 2 bytes
        // on, but the XOR is 131070. It also gives the first entry its escape, as kNoOffsetBefore
        // has all its high bits set.
        if (NeedsEscape(before, offset) || ((offset ^ before) >= kEscapeEveryBytes)) {
            offsets.escapes()[escapes++] = {static_cast<std::uint32_t>(i), rising[i]};
        }
        before = offset;
    }
    count = static_cast<std::int32_t>(rising.size());
    stretches.clear();
}

std::size_t OffsetEntriesFor(std::int32_t size)
{
    // A size of 100 gives 35 entries; a negative size counts as 0 and gives 2.
    const std::size_t events = static_cast<std::size_t>(std::max<std::int32_t>(size, 0)) / 3 + 2;
    return std::min(events, kOffsetListCapacity);
}

LevelOffsetLists::LevelOffsetLists(const OffsetRoomSource& source)
{
    for (const LevelKindRule& rule : kLevelKinds) {
        (this->*rule.list).offsets = OffsetStorage(&source);
    }
}

void LevelOffsetLists::ReserveFor(std::int32_t size)
{
    const std::size_t entries = OffsetEntriesFor(size) + 1;  // and the spare entry
    Reserve(entries, OffsetEscapesFor(entries));
}

void LevelOffsetLists::Reserve(std::size_t entries, std::size_t escapes)
{
    // If one list's room is refused, the lists before it keep their new room.
    for (const LevelKindRule& rule : kLevelKinds) {
        (this->*rule.list).offsets.Reserve(entries, escapes);
    }
}

void LevelOffsetLists::Release()
{
    for (const LevelKindRule& rule : kLevelKinds) {
        OffsetList& list = this->*rule.list;
        list.offsets.Release();
        list.count = 0;
        list.escapes = 0;
        list.largest = 1;
        list.stretches.clear();
    }
}

}  // namespace mivo
