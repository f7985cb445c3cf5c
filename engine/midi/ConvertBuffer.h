// The one conversion of a file's bytes in memory: the guard laid out, the
// scan, the rescale. The run, the browser page, the report, the fuzzer, the
// benchmarks and the corpus sweep all convert through it.
#pragma once

#include "TaskThreads.h"
#include "TextsAndLimits.h"
#include "midi/OffsetLists.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace mivo {

// Converts the file of `size` bytes at the start of `buffer` in place.
// `buffer` holds room for kGuardSize bytes after the data, whose first
// kGuardReadBytes the guard takes. Returns the empty text when every
// loudness data byte is rescaled; the scan's text when the file cannot be
// converted, with the data bytes unchanged; kStoppedText when `stopAsked`
// ended it, with some bytes rescaled and others not. `lists` is the
// caller's, reused from file to file: afterwards it holds where the
// loudness data bytes lie and each kind's largest value before the rescale.
// `threads` and `split` are those of ScanMidi and RescaleLevels.
// `scanned`, when given, looks at the buffer and the lists between a scan
// that passed and the rescale: the values as the file holds them.
using ScannedLook = std::function<void(const std::uint8_t* buffer, const LevelOffsetLists& lists)>;
[[nodiscard]] MessageText ConvertBuffer(std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists,
                                        std::size_t threads = 1, Split split = Split::WhenLarge,
                                        const StopAsked& stopAsked = {}, const ScannedLook& scanned = {});

}  // namespace mivo
