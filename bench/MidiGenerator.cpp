/*
 * Builds Standard MIDI Files in memory from a seed. The tracks of a file draw on one Random in
 * turn, so a draw added, removed or moved changes what follows it, in later tracks too. They also
 * share one LevelCounts, which is raised as loudness events are written and caps each kind. A
 * TrackWriter gathers its events first and Chunk then puts the type and length in front, because
 * the length is known only at the end. GenerateMidi joins header, conductor and channel tracks;
 * GenerateBatch draws a size and a seed for each file from a generator of its own.
 */
#include "MidiGenerator.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace mivo::bench {

namespace {

// splitmix64: small, fast, and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state steps by an odd constant modulo 2^64, so it takes every 64-bit value before
    // repeating and any seed will do, 0 included. The mixing works on a copy and never feeds back
    // into the state.
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to bound - 1 (the tiny modulo bias does not matter here).
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
    // Both ends are included. low must not exceed high, and the full 32-bit range is not allowed:
    // its bound would wrap to 0 and Below would divide by it.
    std::uint32_t Between(std::uint32_t low, std::uint32_t high) { return low + Below(high - low + 1); }
    // high must stay at 127 or less: a byte with the top bit set would be read as a status.
    std::uint8_t DataByte(std::uint32_t low = 0, std::uint32_t high = 127)
    {
        return static_cast<std::uint8_t>(Between(low, high));
    }

private:
    std::uint64_t state_;
};

// Far below the 2^24 entries of an offset list: a file from this generator
// always converts.
constexpr std::uint64_t kMaxPerKind = 12'000'000;

using Bytes = std::vector<std::uint8_t>;

// Seven bits a byte, highest group first, with the top bit set on all but the last. 480 is 3 * 128
// + 96, so the groups are 0x60, 0x03 and the output is 83 60. Zero still gives one byte, and bits
// beyond the 28 of four groups are lost.
void AppendQuantity(Bytes& out, std::uint32_t value)
{
    std::array<std::uint8_t, 4> groups{};
    int count = 0;
    do {
        groups[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < 4);
    while (count > 1) {
        out.push_back(static_cast<std::uint8_t>(groups[static_cast<std::size_t>(--count)] | 0x80));
    }
    out.push_back(groups[0]);
}

// The cast keeps the low eight bits of each shift: 500000 in 3 bytes gives 07 A1 20.
void AppendBigEndian(Bytes& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// One track's events, written with running status as sequencers do: a
// channel status is left out when it repeats, and written again after a
// meta or system-exclusive event, which ends the running status in the file
// format's rules.
class TrackWriter {
public:
    TrackWriter(Random& random, LevelCounts& counts) : random_(random), counts_(counts) {}

    void Delta()
    {
        // Percentages: 40 in 100 events come with no delay, 40 have a one-byte delta, 18 a
        // two-byte and 2 a three-byte one.
        const std::uint32_t kind = random_.Below(100);
        const std::uint32_t ticks = kind < 40 ? 0 : kind < 80 ? random_.Between(1, 127)
                                  : kind < 98             ? random_.Between(128, 16383)
                                                          : random_.Between(16384, 100000);
        AppendQuantity(events_, ticks);
    }

    // Program change and channel pressure carry one data byte: they pass hasSecond as false, and
    // second is then ignored.
    void Channel(std::uint8_t status, std::uint8_t first, std::uint8_t second, bool hasSecond = true)
    {
        Delta();
        if (status != running_) {
            events_.push_back(status);
            running_ = status;
        }
        events_.push_back(first);
        if (hasSecond) {
            events_.push_back(second);
        }
    }

    void Meta(std::uint8_t type, std::string_view text)
    {
        Delta();
        events_.push_back(0xFF);
        events_.push_back(type);
        AppendQuantity(events_, static_cast<std::uint32_t>(text.size()));
        events_.insert(events_.end(), text.begin(), text.end());
        // No channel status is 0, so the next Channel call has to write its status byte.
        running_ = 0;
    }

    // The value has three bytes, so it must stay below 2^24. 500000 is 120 quarter notes a minute.
    void Tempo(std::uint32_t microsecondsPerQuarter)
    {
        Delta();
        events_.insert(events_.end(), {0xFF, 0x51, 0x03});
        AppendBigEndian(events_, microsecondsPerQuarter, 3);
        running_ = 0;
    }

    void SystemExclusive(std::size_t dataBytes)
    {
        Delta();
        events_.push_back(0xF0);
        // The length counts the closing F7 as well as the data.
        AppendQuantity(events_, static_cast<std::uint32_t>(dataBytes + 1));
        for (std::size_t i = 0; i < dataBytes; ++i) {
            events_.push_back(random_.DataByte());
        }
        events_.push_back(0xF7);
        running_ = 0;
    }

    // The events of a channel track until it holds about bytes bytes.
    void ChannelTrack(std::uint8_t channel, std::size_t bytes)
    {
        Meta(0x03, "Part " + std::to_string(channel + 1));
        Channel(static_cast<std::uint8_t>(0xC0 | channel), random_.DataByte(), 0, false);
        Control(channel, 7, random_.DataByte(60, 110));
        Control(channel, 11, 127);
        // The size is tested before each event, so a track can pass bytes by part of its last
        // event and the four bytes of the end of track. With bytes at 0 only the opening events
        // are written.
        while (events_.size() < bytes) {
            OneEvent(channel);
        }
        EndOfTrack();
    }

    void EndOfTrack()
    {
        // A plain 0 instead of Delta: the track ends on the tick of its last event and nothing is
        // drawn.
        AppendQuantity(events_, 0);
        events_.insert(events_.end(), {0xFF, 0x2F, 0x00});
    }

    [[nodiscard]] Bytes Chunk() const
    {
        Bytes chunk = {'M', 'T', 'r', 'k'};
        // The length leaves out the eight bytes of the type and the length itself.
        AppendBigEndian(chunk, static_cast<std::uint32_t>(events_.size()), 4);
        chunk.insert(chunk.end(), events_.begin(), events_.end());
        return chunk;
    }

    [[nodiscard]] std::size_t Size() const { return events_.size(); }

private:
    // Only controllers 7 and 11 are counted; others pass with a null counter. At the limit the
    // event is left out together with its count, so the counts keep matching the bytes.
    void Control(std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
    {
        std::uint64_t* counter = controller == 7 ? &counts_.volume : controller == 11 ? &counts_.expression : nullptr;
        if (counter != nullptr) {
            if (*counter >= kMaxPerKind) {
                return;
            }
            ++*counter;
        }
        Channel(static_cast<std::uint8_t>(0xB0 | channel), controller, value);
    }

    void NoteOn(std::uint8_t channel)
    {
        if (counts_.noteOn >= kMaxPerKind) {
            return;
        }
        const std::uint8_t key = random_.DataByte(28, 100);
        ++counts_.noteOn;
        // Velocity starts at 1, since a note-on of velocity 0 is a release.
        Channel(static_cast<std::uint8_t>(0x90 | channel), key, random_.DataByte(1, 127));
        // Needs a free slot; OneEvent calls NoteOn only while fewer than twelve keys are held.
        sounding_[soundingCount_++] = key;
    }

    // At least one key must be held, or Below would divide by 0.
    void NoteOff(std::uint8_t channel)
    {
        const std::uint32_t which = random_.Below(static_cast<std::uint32_t>(soundingCount_));
        const std::uint8_t key = sounding_[which];
        // The last key fills the gap, as order does not matter: taking the first of 40, 52, 60
        // leaves 60, 52.
        sounding_[which] = sounding_[--soundingCount_];
        // Half the sequencers write a note-on of velocity 0, half a note-off.
        if (random_.Below(2) == 0 && counts_.noteOn < kMaxPerKind) {
            // Counted by status, not by meaning: a release sent as 9n is a noteOn entry.
            ++counts_.noteOn;
            Channel(static_cast<std::uint8_t>(0x90 | channel), key, 0);
        } else if (counts_.noteOff < kMaxPerKind) {
            ++counts_.noteOff;
            Channel(static_cast<std::uint8_t>(0x80 | channel), key, random_.DataByte(0, 127));
        }
    }

    void OneEvent(std::uint8_t channel)
    {
        // Shares in a thousand: 600 notes, 100 expression, 30 volume, 60 other controllers, 160
        // pitch bends, 25 channel pressure, 10 key pressure, 5 program changes, 9 texts and 1
        // system-exclusive event.
        const std::uint32_t kind = random_.Below(1000);
        if (kind < 600) {
            const bool mustRelease = soundingCount_ == sounding_.size();
            // With no key held this must be a note-on, with twelve a release; between them a draw
            // decides.
            if (soundingCount_ > 0 && (mustRelease || random_.Below(2) == 0)) {
                NoteOff(channel);
            } else {
                NoteOn(channel);
            }
        } else if (kind < 700) {
            Control(channel, 11, random_.DataByte());
        } else if (kind < 730) {
            Control(channel, 7, random_.DataByte());
        } else if (kind < 790) {
            static constexpr std::array<std::uint8_t, 5> kOthers = {1, 10, 64, 91, 93};
            Control(channel, kOthers[random_.Below(kOthers.size())], random_.DataByte());
        } else if (kind < 950) {
            Channel(static_cast<std::uint8_t>(0xE0 | channel), random_.DataByte(), random_.DataByte());
        } else if (kind < 975) {
            Channel(static_cast<std::uint8_t>(0xD0 | channel), random_.DataByte(), 0, false);
        } else if (kind < 985) {
            Channel(static_cast<std::uint8_t>(0xA0 | channel), random_.DataByte(), random_.DataByte());
        } else if (kind < 990) {
            Channel(static_cast<std::uint8_t>(0xC0 | channel), random_.DataByte(), 0, false);
        } else if (kind < 999) {
            // Lyrics and text.
            Meta(random_.Below(2) == 0 ? 0x05 : 0x01, std::string(random_.Between(2, 160), 'a'));
        } else {
            SystemExclusive(random_.Between(4, 300));
        }
    }

    Random& random_;
    LevelCounts& counts_;
    Bytes events_;
    std::uint8_t running_ = 0;
    // The keys held, in the first soundingCount_ places. A key can stand here twice: each note-on
    // adds its own entry and each release takes one.
    std::array<std::uint8_t, 12> sounding_{};
    std::size_t soundingCount_ = 0;
};

// LargeFormat0File patches bytes 9 and 11 of this header and cuts the conductor track out at byte
// 14, so the layout and the track order must stay as they are.
Bytes Header(std::uint16_t tracks)
{
    Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    AppendBigEndian(header, tracks, 2);
    AppendBigEndian(header, 480, 2);
    return header;
}

}  // namespace

GeneratedFile GenerateMidi(std::uint64_t seed, std::size_t targetBytes, int channelTracks)
{
    // The channel fills the low four bits of a status byte, hence 16 at most; at least 1 keeps the
    // division below from dividing by 0.
    channelTracks = std::clamp(channelTracks, 1, 16);
    Random random(seed);
    GeneratedFile file;
    file.bytes = Header(static_cast<std::uint16_t>(channelTracks + 1));

    TrackWriter conductor(random, file.counts);
    conductor.Meta(0x03, "Generated for benchmarks");
    conductor.Tempo(500000);
    for (int marker = 0; marker < 8; ++marker) {
        conductor.Meta(0x06, "Section " + std::to_string(marker + 1));
        conductor.Tempo(random.Between(300000, 900000));
    }
    conductor.EndOfTrack();
    const Bytes conductorChunk = conductor.Chunk();
    file.bytes.insert(file.bytes.end(), conductorChunk.begin(), conductorChunk.end());

    const std::size_t used = file.bytes.size();
    // A target already used up gives 0 instead of wrapping round. The 8 taken off below is the
    // chunk's type and length: a share of 4,800 leaves 4,792 for events.
    const std::size_t perTrack = targetBytes > used ? (targetBytes - used) / static_cast<std::size_t>(channelTracks) : 0;
    for (int channel = 0; channel < channelTracks; ++channel) {
        TrackWriter track(random, file.counts);
        track.ChannelTrack(static_cast<std::uint8_t>(channel), perTrack > 8 ? perTrack - 8 : 0);
        const Bytes chunk = track.Chunk();
        file.bytes.insert(file.bytes.end(), chunk.begin(), chunk.end());
    }
    return file;
}

std::vector<GeneratedFile> GenerateBatch(std::uint64_t seed, std::size_t count, std::size_t minBytes,
                                         std::size_t maxBytes)
{
    Random sizes(seed);
    std::vector<GeneratedFile> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // maxBytes must not be below minBytes, and the span must fit 32 bits. 5,120 to 204,800
        // gives 199,681 possible sizes.
        const std::size_t bytes = minBytes + sizes.Below(static_cast<std::uint32_t>(maxBytes - minBytes + 1));
        // Small files have few parts, large ones up to sixteen.
        const int tracks = static_cast<int>(std::clamp<std::size_t>(bytes / 12000, 1, 16));
        // 5,120 bytes give 0 tracks, raised to 1; 204,800 give 17, lowered to 16. Each file takes
        // two draws from sizes, so a shorter batch with the same seed and limits begins with the
        // same files.
        files.push_back(GenerateMidi(sizes.Next(), bytes, tracks));
    }
    return files;
}

}  // namespace mivo::bench
