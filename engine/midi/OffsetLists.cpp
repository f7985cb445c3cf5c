/*
 * Sizes the four lists from a file's byte length and gives their room back; storage only grows
 * between releases, so a smaller file reuses the block it finds.
 */
#include "midi/OffsetLists.h"

#include <algorithm>

namespace mivo {

void OffsetStorage::Reserve(std::size_t entries)
{
    if (entries <= size_) {
        return;
    }
    // Freeing the old block first keeps the two from coexisting, and size_ stays true at 0 if new
    // throws.
    entries_.reset();
    size_ = 0;
    // Not value-initialised: untouched pages cost no memory.
    entries_.reset(new std::int32_t[entries]);
    size_ = entries;
}

void OffsetStorage::Release()
{
    entries_.reset();
    size_ = 0;
}

std::size_t OffsetEntriesFor(std::int32_t size)
{
    // A size of 9 gives 9 / 3 + 2 = 5; a negative one counts as 0 and gives 2.
    const std::size_t events = static_cast<std::size_t>(std::max<std::int32_t>(size, 0)) / 3 + 2;
    return std::min(events, kOffsetListCapacity);
}

void LevelOffsetLists::ReserveFor(std::int32_t size)
{
    const std::size_t entries = OffsetEntriesFor(size) + 1;  // and the spare entry
    for (const LevelKindRule& rule : kLevelKinds) {
        (this->*rule.list).offsets.Reserve(entries);
    }
}

void LevelOffsetLists::Release()
{
    for (const LevelKindRule& rule : kLevelKinds) {
        OffsetList& list = this->*rule.list;
        list.offsets.Release();
        list.count = 0;
        list.largest = 1;
        list.stretches.clear();
    }
}

}  // namespace mivo
