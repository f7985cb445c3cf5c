// Small builders for MIDI bytes in tests, and a buffer laid out as the run
// lays it out: the file, then its guard.
#pragma once

#include "TextsAndLimits.h"
#include "midi/MidiScan.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mivo::test {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

inline void AppendBigEndian32(Bytes& to, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        to.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        Append(all, part);
    }
    return all;
}

// "MThd", length 6, format, track count, division 96.
inline Bytes Header(std::uint16_t format, std::uint16_t tracks)
{
    Bytes bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    bytes.push_back(static_cast<std::uint8_t>(format >> 8));
    bytes.push_back(static_cast<std::uint8_t>(format));
    bytes.push_back(static_cast<std::uint8_t>(tracks >> 8));
    bytes.push_back(static_cast<std::uint8_t>(tracks));
    bytes.push_back(0);
    bytes.push_back(96);
    return bytes;
}

// "MTrk", the length of events, then the events.
inline Bytes Track(const Bytes& events)
{
    Bytes bytes = {'M', 'T', 'r', 'k'};
    AppendBigEndian32(bytes, static_cast<std::uint32_t>(events.size()));
    Append(bytes, events);
    return bytes;
}

// A whole file: header and tracks.
inline Bytes Smf(std::uint16_t format, std::initializer_list<Bytes> trackEvents)
{
    Bytes bytes = Header(format, static_cast<std::uint16_t>(trackEvents.size()));
    for (const Bytes& events : trackEvents) {
        Append(bytes, Track(events));
    }
    return bytes;
}

// A format-0 file with one track.
inline Bytes SingleTrack(const Bytes& events)
{
    return Smf(0, {events});
}

// n bytes of filler that are all data bytes (below 0x80) and hold no status.
inline Bytes Filler(std::size_t n, std::uint8_t value = 'x')
{
    return Bytes(n, value);
}

// The file bytes followed by their guard, laid out as the run lays it out,
// and exactly as long as the scan may read: a sanitizer build sees any read
// beyond.
inline Bytes Guarded(const Bytes& file)
{
    Bytes buffer(file.size() + kGuardReadBytes);
    std::copy(file.begin(), file.end(), buffer.begin());
    LayOutGuard(buffer.data(), static_cast<std::int32_t>(file.size()));
    return buffer;
}

inline std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace mivo::test
