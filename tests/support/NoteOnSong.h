// A large input whose every note changes in conversion, for the tests that
// stop or kill a run while it writes.
#pragma once

#include "MidiBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mivo::test {

// The size of a large input: its write takes long enough to be hit.
inline constexpr std::size_t kLargeBytes = 100 << 20;

// A file of about bytes bytes, note-ons at one velocity, each followed by a
// text event (the kinds hold at most 2^24 values): its output has every
// velocity at 127, so a whole new output, the old one and a cut one all
// differ.
inline Bytes NoteOnSong(std::size_t bytes, std::uint8_t velocity)
{
    Bytes block = {0x00, 0x90, 0x3C, velocity, 0x00, 0xFF, 0x01, 96};
    Append(block, Filler(96, 't'));
    Bytes body((bytes - 30) / block.size() * block.size());
    for (std::size_t at = 0; at < body.size(); at += block.size()) {
        std::memcpy(&body[at], block.data(), block.size());
    }
    Append(body, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(body);
}

}  // namespace mivo::test
