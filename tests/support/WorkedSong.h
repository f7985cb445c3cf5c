// The worked example every suite converts: one track with two note-ons and
// two note-offs. The note-on maximum is 100: 100 becomes 127 and 80 becomes
// 81; the note-off maximum is 64: 64 becomes 127 and 32 stays 32.
#pragma once

#include "MidiBytes.h"

namespace mivo::test {

[[nodiscard]] inline Bytes WorkedSong()
{
    return SingleTrack({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3E, 0x50, 0x10, 0x80, 0x3C, 0x40, 0x00, 0x3E, 0x20,
                        0x00, 0xFF, 0x2F, 0x00});
}

[[nodiscard]] inline Bytes ConvertedWorkedSong()
{
    return SingleTrack({0x00, 0x90, 0x3C, 0x7F, 0x10, 0x3E, 0x51, 0x10, 0x80, 0x3C, 0x7F, 0x00, 0x3E, 0x20,
                        0x00, 0xFF, 0x2F, 0x00});
}

}  // namespace mivo::test
