#include "midi/OffsetLists.h"

#include <algorithm>
#include <new>
#include <utility>

namespace mivo {

OffsetStorage::OffsetStorage(OffsetStorage&& other) noexcept
    : source_(other.source_), entries_(std::exchange(other.entries_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

OffsetStorage& OffsetStorage::operator=(OffsetStorage&& other) noexcept
{
    if (this != &other) {
        Release();
        source_ = other.source_;
        entries_ = std::exchange(other.entries_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void OffsetStorage::Reserve(std::size_t entries)
{
    if (entries <= size_) {
        return;
    }
    Release();
    if (source_ == nullptr) {
        // Not value-initialised: untouched pages cost no memory.
        entries_ = new std::int32_t[entries];
    } else {
        entries_ = static_cast<std::int32_t*>(source_->take(entries * sizeof(std::int32_t)));
        if (entries_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    size_ = entries;
}

void OffsetStorage::Release() noexcept
{
    if (entries_ == nullptr) {
        return;
    }
    if (source_ == nullptr) {
        delete[] entries_;
    } else {
        source_->giveBack(entries_, size_ * sizeof(std::int32_t));
    }
    entries_ = nullptr;
    size_ = 0;
}

std::size_t OffsetEntriesFor(std::int32_t size)
{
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
