// The scan of a Standard MIDI File for its loudness data. The rescale that
// follows it (midi/LevelRescale.h) and the lists between them
// (midi/OffsetLists.h) come with it.
#pragma once

#include "TaskThreads.h"
#include "TextsAndLimits.h"
#include "midi/LevelRescale.h"
#include "midi/OffsetLists.h"

#include <cstddef>
#include <cstdint>

namespace mivo {

// Lays the guard out after the `size` bytes of file data in `buffer`: the
// ramp 00 01 02 .. over the kGuardReadBytes bytes there, all the scan can
// read past the data. The rest of the guard area is never read and stays as
// it was.
void LayOutGuard(std::uint8_t* buffer, std::int32_t size);

// Walks the file of `size` bytes in `buffer`, whose guard LayOutGuard has
// laid out, and records the loudness data bytes in `lists`, growing them to
// what the file can need (std::bad_alloc when that room cannot be had).
// Returns the empty text on success. Never writes to `buffer`.
//
// With `threads` of 2 or more the tracks of a file of kConcurrentScanMinBytes
// or more, or of any size with Split::Always (for tests and fuzzing), are
// walked by up to that many threads: each takes a contiguous range of tracks
// and records into regions of the lists of its own, and the counts and
// largest values are merged in file order. A file the split cannot walk
// exactly as the one-thread walk would (format 0, fewer than two tracks, a
// chunk that is not a track or runs past the data, a track whose walk fails,
// more entries of a kind than a list holds) is walked again by the one
// thread. Texts, lists and what the rescale does are therefore always those
// of the one-thread walk. A thread that cannot be started leaves its range to
// the calling thread.
[[nodiscard]] MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                                   std::size_t threads = 1, Split split = Split::WhenLarge);

}  // namespace mivo
