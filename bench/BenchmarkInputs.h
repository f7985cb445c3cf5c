// The inputs every benchmark uses, in one place: the script writes them to
// disk with mivo-generate, the in-memory benchmarks generate the same bytes.
#pragma once

#include "MidiGenerator.h"

#include <cstddef>
#include <cstdint>

namespace mivo::bench {

// The large file: about 100 MB, format 1, sixteen parts.
inline constexpr std::uint64_t kLargeFileSeed = 20240601;
inline constexpr std::size_t kLargeFileBytes = 100'000'000;

// The batch: 1,000 files of 5 to 200 KB.
inline constexpr std::uint64_t kBatchSeed = 1000;
inline constexpr std::size_t kBatchFiles = 1000;
inline constexpr std::size_t kBatchMinBytes = 5 * 1024;
inline constexpr std::size_t kBatchMaxBytes = 200 * 1024;

inline GeneratedFile LargeFile()
{
    return GenerateMidi(kLargeFileSeed, kLargeFileBytes);
}

// A format-0 file of about the large file's size: the one part of a
// two-track file, its conductor track (tempo and markers) dropped.
inline GeneratedFile LargeFormat0File()
{
    GeneratedFile file = GenerateMidi(kLargeFileSeed, kLargeFileBytes, 1);
    std::vector<std::uint8_t>& bytes = file.bytes;
    const std::size_t conductorBytes =
        8 + (std::size_t{bytes[18]} << 24 | std::size_t{bytes[19]} << 16 | std::size_t{bytes[20]} << 8 | bytes[21]);
    bytes.erase(bytes.begin() + 14, bytes.begin() + 14 + static_cast<std::ptrdiff_t>(conductorBytes));
    bytes[9] = 0;   // format 0
    bytes[11] = 1;  // one track
    return file;
}

inline std::vector<GeneratedFile> BatchFiles()
{
    return GenerateBatch(kBatchSeed, kBatchFiles, kBatchMinBytes, kBatchMaxBytes);
}

}  // namespace mivo::bench
