// Deterministic Standard MIDI Files for the benchmarks: the same seed gives
// the same bytes on every machine and compiler (no standard distributions,
// whose results differ between libraries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mivo::bench {

// How many loudness data bytes of each kind a file holds: the entries its
// conversion puts into the four offset lists.
struct LevelCounts {
    std::uint64_t volume = 0;
    std::uint64_t expression = 0;
    std::uint64_t noteOn = 0;
    std::uint64_t noteOff = 0;

    [[nodiscard]] std::uint64_t Total() const { return volume + expression + noteOn + noteOff; }
};

struct GeneratedFile {
    std::vector<std::uint8_t> bytes;
    LevelCounts counts;
};

// A format-1 file of about targetBytes: a conductor track with
// tempo and markers, then channelTracks tracks of what sequencers write:
// notes (note-offs both as 8n and as 9n with velocity 0, running status where
// the status repeats), volume and expression changes, other controllers,
// pitch bends, pressure, program changes, text and system-exclusive events.
// Every kind of loudness data stays well below the offset lists' capacity.
[[nodiscard]] GeneratedFile GenerateMidi(std::uint64_t seed, std::size_t targetBytes, int channelTracks = 16);

// The files of a batch: count files, file i generated from its own seed with
// a size drawn between minBytes and maxBytes.
[[nodiscard]] std::vector<GeneratedFile> GenerateBatch(std::uint64_t seed, std::size_t count, std::size_t minBytes,
                                                       std::size_t maxBytes);

}  // namespace mivo::bench
