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
// With `threads` of 2 or more a file of kConcurrentScanMinBytes or more, or
// of any size with Split::Always (for tests and fuzzing), is walked by up to
// that many threads, each recording into regions of the lists of its own,
// the counts and largest values merged in file order:
//   - tracks: each thread takes a contiguous range of them;
//   - a file of one track: each thread takes a part of it, those after the
//     first starting by speculation at an offset of their own. The parts are
//     joined at the first point (a boundary between events, and the running
//     status there) where a part's walk and the walk before it agree; over a
//     part that never agrees within the window compared
//     (kTrackSplitAgreementBytes, kTrackSplitAgreementPoints), the walk
//     before it goes on.
// A file the split cannot walk exactly as the one-thread walk would (a chunk
// that is not a track or runs past the data, a walk that fails, more entries
// of a kind than a list holds) is walked again by the one thread. Texts,
// lists and what the rescale does are therefore always those of the
// one-thread walk. A thread that cannot be started leaves its part to the
// calling thread.
//
// `stopAsked` ends the walk early: kStoppedText then, the lists meaning
// nothing.
[[nodiscard]] MessageText ScanMidi(const std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                                   std::size_t threads = 1, Split split = Split::WhenLarge,
                                   const StopAsked& stopAsked = {});

}  // namespace mivo
