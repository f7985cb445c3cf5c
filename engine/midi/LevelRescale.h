// The rescaling of the loudness data bytes the scan recorded, in place.
#pragma once

#include "TaskThreads.h"
#include "midi/OffsetLists.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mivo {

// The rescaled value of every byte value v from 0 to 255 when the largest of
// its kind is `m` (1 to 127): the nearest integer to 127 * v^2 / m^2, computed
// in integers; with `keepAudible` (note-ons) a v other than 0 never becomes 0.
[[nodiscard]] std::array<std::uint8_t, 256> RescaleTable(int m, bool keepAudible);

// Lists holding this many entries in all, or more, are rescaled by several
// threads when the rescale is given more than one.
inline constexpr std::int64_t kConcurrentRescaleMinEntries = 1 << 18;

// Rewrites the recorded bytes of `buffer`: per list of `lists`, value v
// becomes the nearest integer to 127 * v^2 / largest^2; a note-on that was
// not silent never becomes silent. The lists are those the scan filled for
// this same buffer.
//
// With `threads` of 2 or more the entries are shared out over that many
// threads, each rewriting the recorded bytes of its own stretch of the
// buffer, so every recorded byte is rewritten by exactly one of them and the
// bytes are those one thread gives: when the lists hold
// kConcurrentRescaleMinEntries or more, or whatever they hold with
// Split::Always (for tests and fuzzing).
//
// `stopAsked` ends the rescale early, every kStopCheckBytes of each part, with
// some bytes rewritten and others not: false then, true when every recorded
// byte is rewritten.
bool RescaleLevels(std::uint8_t* buffer, const LevelOffsetLists& lists, std::size_t threads = 1,
                   Split split = Split::WhenLarge, const StopAsked& stopAsked = {});

}  // namespace mivo
