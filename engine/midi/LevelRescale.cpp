#include "midi/LevelRescale.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace mivo {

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

namespace {

// How much of the buffer the four lists rewrite side by side before each
// moves on (RescaleBytes).
constexpr std::int64_t kRescaleStepBytes = 64 * 1024;

// The lists in the order the rescale takes them, each with its table.
struct ListRescale {
    const OffsetList& list;
    std::array<std::uint8_t, 256> table;
};

using ListRescales = std::array<ListRescale, kLevelKindCount>;

template <std::size_t... Kind>
ListRescales RescalesOf(const LevelOffsetLists& lists, std::index_sequence<Kind...>)
{
    return {{{lists.*kLevelKinds[Kind].list,
              RescaleTable((lists.*kLevelKinds[Kind].list).largest, kLevelKinds[Kind].keepsAudible)}...}};
}

ListRescales RescalesOf(const LevelOffsetLists& lists)
{
    return RescalesOf(lists, std::make_index_sequence<kLevelKindCount>());
}

// Where the rewriting of one list has got to: its stretches, and the next
// entry. The scan records each list in file order, so the entries rise.
class ListCursor {
public:
    // At the list's first entry at or after from.
    ListCursor(const ListRescale& rescale, std::int64_t from) : table_(rescale.table)
    {
        rescale.list.ForEachStretch([&](const OffsetReader& reader) {
            if (!reader.AtEnd()) {
                stretches_.push_back(reader);
            }
        });
        while (stretch_ < stretches_.size()) {
            stretches_[stretch_].SkipTo(from);
            if (!stretches_[stretch_].AtEnd()) {
                break;
            }
            ++stretch_;
        }
    }

    // Rewrites the entries from the next one up to the first at or after end.
    void RescaleBefore(std::uint8_t* buffer, std::int64_t end)
    {
        while (stretch_ < stretches_.size()) {
            // A copy, so that what it holds stays in registers through the
            // byte writes, which could otherwise be writes to it.
            OffsetReader at = stretches_[stretch_];
            const std::array<std::uint8_t, 256>& table = table_;
            while (!at.AtEnd() && at.Offset() < end) {
                const std::int32_t offset = at.Offset();
                buffer[offset] = table[buffer[offset]];
                at.Advance();
            }
            stretches_[stretch_] = at;
            if (!at.AtEnd()) {
                return;
            }
            ++stretch_;
        }
    }

private:
    const std::array<std::uint8_t, 256>& table_;
    std::vector<OffsetReader> stretches_;
    std::size_t stretch_ = 0;
};

template <std::size_t... Kind>
std::array<ListCursor, kLevelKindCount> CursorsAt(const ListRescales& rescales, std::int64_t from,
                                                  std::index_sequence<Kind...>)
{
    return {ListCursor(rescales[Kind], from)...};
}

// Rewrites every recorded byte from offset from up to end. The four lists
// go through the buffer side by side, a step at a time, so that each
// stretch of the buffer is brought into the cache once for all four rather
// than once for each. Between steps, every kStopCheckBytes, stopAsked may end
// it: false then.
bool RescaleBytes(std::uint8_t* buffer, const ListRescales& rescales, std::int64_t from, std::int64_t end,
                  const StopAsked& stopAsked)
{
    static_assert(kStopCheckBytes % kRescaleStepBytes == 0);
    std::array<ListCursor, kLevelKindCount> cursors =
        CursorsAt(rescales, from, std::make_index_sequence<kLevelKindCount>());
    for (std::int64_t step = from; step < end; step = std::min(end, step + kRescaleStepBytes)) {
        if (stopAsked && step != from && (step - from) % kStopCheckBytes == 0 && stopAsked()) {
            return false;
        }
        const std::int64_t stepEnd = std::min(end, step + kRescaleStepBytes);
        for (ListCursor& cursor : cursors) {
            cursor.RescaleBefore(buffer, stepEnd);
        }
    }
    return true;
}

// One past the last recorded offset.
std::int64_t RecordedExtent(const LevelOffsetLists& lists)
{
    std::int64_t extent = 0;
    for (const LevelKindRule& rule : kLevelKinds) {
        (lists.*rule.list).ForEachStretch([&](const OffsetReader& reader) {
            if (!reader.AtEnd()) {
                extent = std::max<std::int64_t>(extent, reader.LastOffset() + std::int64_t{1});
            }
        });
    }
    return extent;
}

std::int64_t EntriesOf(const LevelOffsetLists& lists)
{
    std::int64_t entries = 0;
    for (const LevelKindRule& rule : kLevelKinds) {
        entries += (lists.*rule.list).count;
    }
    return entries;
}

// The rescale split over threads: each part rewrites the recorded bytes of
// its stretch of the buffer, so the parts share no byte.
bool RescaleInParts(std::uint8_t* buffer, const LevelOffsetLists& lists, std::size_t threads,
                    const StopAsked& stopAsked)
{
    const ListRescales rescales = RescalesOf(lists);
    const std::int64_t extent = RecordedExtent(lists);
    const auto parts = static_cast<std::int64_t>(threads);
    // One flag per part, each written by its own thread only.
    std::vector<char> finished(threads, 0);
    RunTasks(threads, [&](std::size_t part) {
        const auto p = static_cast<std::int64_t>(part);
        finished[part] = RescaleBytes(buffer, rescales, extent * p / parts, extent * (p + 1) / parts, stopAsked);
    });
    return std::all_of(finished.begin(), finished.end(), [](char f) { return f != 0; });
}

}  // namespace

bool RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists, std::size_t threads, Split split,
                   const StopAsked& stopAsked)
{
    if (threads > 1 && (split == Split::Always || EntriesOf(lists) >= kConcurrentRescaleMinEntries)) {
        return RescaleInParts(buffer, lists, threads, stopAsked);
    }
    return RescaleBytes(buffer, RescalesOf(lists), 0, RecordedExtent(lists), stopAsked);
}

}  // namespace mivo
