// libFuzzer target for the conversion of a buffer: the scan and the rescale,
// through ConvertBuffer as the run converts a file.
//
// Each input is laid out as the run lays out a file: its bytes, then the
// guard, in one heap block that ends where the guard's readable bytes end
// (kGuardReadBytes; the conversion touches no byte of the guard area past
// them), so that AddressSanitizer reports any read past the bound the scan
// promises, or any write past the data. The target then checks what the run
// relies on and aborts on a breach:
//   - a failed scan returns one of the scan's texts and leaves every byte of
//     the block as it was;
//   - after a successful scan every recorded offset lies inside the file data,
//     no byte is recorded twice, and the rescale changes only recorded bytes;
//   - every rewritten byte is at most 127 and is the square-law value of the
//     old one; a note-on velocity that was not 0 is not 0 afterwards;
//   - the tracks walked in ranges by several threads (or the one track of a
//     one-track input split among them by speculation), and the rescale
//     split over them (forced whatever the input's size, with 2 to 8 threads
//     chosen by the input), give the one-thread walk's text, lists and
//     bytes, in a block of its own laid out the same way.
#include "TextsAndLimits.h"
#include "midi/ConvertBuffer.h"
#include "midi/MidiScan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using mivo::LevelOffsetLists;
using mivo::OffsetList;

// The one-thread walk's lists and the concurrent walk's; each grows to what
// an input can need.
LevelOffsetLists lists;
LevelOffsetLists concurrentLists;

[[noreturn]] void Breach(const char* what, std::int64_t where)
{
    std::fprintf(stderr, "scan fuzzer: %s (offset %lld)\n", what, static_cast<long long>(where));
    std::abort();
}

// The guard bytes as the run lays them out.
const std::array<std::uint8_t, mivo::kGuardReadBytes>& Guard()
{
    static const auto guard = [] {
        std::array<std::uint8_t, mivo::kGuardReadBytes> bytes{};
        mivo::LayOutGuard(bytes.data(), 0);
        return bytes;
    }();
    return guard;
}

bool IsScanFailureText(std::string_view text)
{
    for (const std::string_view known : {mivo::kUnsupportedFormatText, mivo::kBadFormatText, mivo::kBadDataText,
                                         mivo::kBadLengthText, mivo::kTooManyLevelsText}) {
        if (text == known) {
            return true;
        }
    }
    return false;
}

bool BlockUnchanged(const std::uint8_t* block, const std::uint8_t* file, std::size_t size)
{
    return std::memcmp(block, file, size) == 0 &&
           std::memcmp(block + size, Guard().data(), Guard().size()) == 0;
}

// The square-law value, computed in doubles in the order the format's
// description gives, independently of the engine's integer table.
int ExpectedLevel(int v, int m, bool keepAudible)
{
    const int scaled = static_cast<int>((static_cast<double>(v * v) / static_cast<double>(m * m)) * 127.0 + 0.5);
    return keepAudible && v != 0 && scaled == 0 ? 1 : scaled;
}

struct ListCheck {
    const OffsetList& list;
    bool keepAudible;  // the note-on list: an audible note stays audible
};

// Marks each recorded offset in owner (1-based list index), refusing offsets
// outside the file data and bytes recorded twice.
void MarkRecorded(const OffsetList& list, std::uint8_t mark, std::vector<std::uint8_t>& owner)
{
    if (list.count < 0) {
        Breach("offset list count out of range", list.count);
    }
    std::int64_t entries = 0;
    const std::vector<mivo::OffsetStretch> stretches =
        list.stretches.empty() ? std::vector<mivo::OffsetStretch>{{0, list.count, 0, list.escapes}} : list.stretches;
    for (const mivo::OffsetStretch& stretch : stretches) {
        if (stretch.count < 0 || stretch.first + static_cast<std::size_t>(stretch.count) > list.offsets.size() ||
            stretch.escapes < 0 ||
            stretch.escape + static_cast<std::size_t>(stretch.escapes) > list.offsets.escapeRoom()) {
            Breach("offset stretch outside the list's room", stretch.count);
        }
        entries += stretch.count;
    }
    if (entries != list.count) {
        Breach("offset stretches do not add up to the count", list.count);
    }
    entries = 0;
    list.ForEachOffset([&](std::int32_t offset) {
        ++entries;
        if (offset < 0 || static_cast<std::size_t>(offset) >= owner.size()) {
            Breach("recorded offset outside the file data", offset);
        }
        if (owner[static_cast<std::size_t>(offset)] != 0) {
            Breach("byte recorded twice", offset);
        }
        owner[static_cast<std::size_t>(offset)] = mark;
    });
    if (entries != list.count) {
        Breach("offset stretches do not add up to the count", list.count);
    }
}

int LargestValue(const OffsetList& list, const std::uint8_t* file)
{
    int m = 1;
    list.ForEachOffset([&](std::int32_t offset) { m = std::max<int>(m, file[offset]); });
    return m;
}

std::vector<std::int32_t> Entries(const OffsetList& list)
{
    std::vector<std::int32_t> entries;
    list.ForEachOffset([&](std::int32_t offset) { entries.push_back(offset); });
    return entries;
}

// The concurrent walk's lists hold what the one-thread walk's hold.
void CompareLists()
{
    const std::array<std::pair<const OffsetList*, const OffsetList*>, 4> pairs = {{
        {&lists.VolumeOffsets, &concurrentLists.VolumeOffsets},
        {&lists.ExpressionOffsets, &concurrentLists.ExpressionOffsets},
        {&lists.NoteOnOffsets, &concurrentLists.NoteOnOffsets},
        {&lists.NoteOffOffsets, &concurrentLists.NoteOffOffsets},
    }};
    for (const auto& [one, split] : pairs) {
        if (one->count != split->count || one->largest != split->largest || Entries(*one) != Entries(*split)) {
            Breach("the concurrent walk's lists differ from the one-thread walk's", split->count);
        }
    }
}

void CheckRescaled(const std::uint8_t* block, const std::uint8_t* file, std::size_t size)
{
    const std::array<ListCheck, 4> checks = {{
        {lists.VolumeOffsets, false},
        {lists.ExpressionOffsets, false},
        {lists.NoteOnOffsets, true},
        {lists.NoteOffOffsets, false},
    }};
    static std::vector<std::uint8_t> owner;
    owner.assign(size, 0);
    for (std::size_t k = 0; k < checks.size(); ++k) {
        MarkRecorded(checks[k].list, static_cast<std::uint8_t>(k + 1), owner);
    }
    std::array<int, 4> largest{};
    for (std::size_t k = 0; k < checks.size(); ++k) {
        largest[k] = LargestValue(checks[k].list, file);
    }
    for (std::size_t at = 0; at < size; ++at) {
        const int before = file[at];
        const int after = block[at];
        if (owner[at] == 0) {
            if (after != before) {
                Breach("byte changed that was not recorded", static_cast<std::int64_t>(at));
            }
            continue;
        }
        const std::size_t k = owner[at] - 1u;
        if (after > mivo::kFullLevel) {
            Breach("rewritten byte above 127", static_cast<std::int64_t>(at));
        }
        if (checks[k].keepAudible && before != 0 && after == 0) {
            Breach("audible note-on became silent", static_cast<std::int64_t>(at));
        }
        if (after != ExpectedLevel(before, largest[k], checks[k].keepAudible)) {
            Breach("rewritten byte is not the square-law value", static_cast<std::int64_t>(at));
        }
    }
    if (std::memcmp(block + size, Guard().data(), Guard().size()) != 0) {
        Breach("guard changed by the rescale", static_cast<std::int64_t>(size));
    }
}

// The input's bytes and the guard in a block of exactly that size.
std::unique_ptr<std::uint8_t[]> LaidOut(const std::uint8_t* file, std::size_t size)
{
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size + mivo::kGuardReadBytes]);
    std::memcpy(block.get(), file, size);
    mivo::LayOutGuard(block.get(), static_cast<std::int32_t>(size));
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* file, std::size_t size)
{
    if (size > static_cast<std::size_t>(mivo::kMaxFileSize)) {
        return 0;
    }
    const auto block = LaidOut(file, size);
    const auto splitBlock = LaidOut(file, size);
    const std::size_t threads = 2 + size % 7;
    const auto asScanned = [file, size](const std::uint8_t* buffer, const LevelOffsetLists&) {
        if (!BlockUnchanged(buffer, file, size)) {
            Breach("the scan wrote to the buffer", 0);
        }
    };

    const auto fileSize = static_cast<std::int32_t>(size);
    const mivo::MessageText text = mivo::ConvertBuffer(block.get(), fileSize, lists, 1, mivo::Split::WhenLarge, {}, asScanned);
    const mivo::MessageText splitText =
        mivo::ConvertBuffer(splitBlock.get(), fileSize, concurrentLists, threads, mivo::Split::Always, {}, asScanned);
    if (splitText != text) {
        Breach("the concurrent walk's text differs from the one-thread walk's", 0);
    }
    if (!text.empty()) {
        if (!IsScanFailureText(text)) {
            Breach("the scan returned an unknown text", 0);
        }
        if (!BlockUnchanged(block.get(), file, size) || !BlockUnchanged(splitBlock.get(), file, size)) {
            Breach("a file that does not convert was changed", 0);
        }
        return 0;
    }
    CompareLists();
    CheckRescaled(block.get(), file, size);
    if (std::memcmp(block.get(), splitBlock.get(), size + mivo::kGuardReadBytes) != 0) {
        Breach("the concurrent rescale's bytes differ from the one-thread rescale's", 0);
    }
    return 0;
}
