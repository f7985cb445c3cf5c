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

inline std::vector<GeneratedFile> BatchFiles()
{
    return GenerateBatch(kBatchSeed, kBatchFiles, kBatchMinBytes, kBatchMaxBytes);
}

}  // namespace mivo::bench
