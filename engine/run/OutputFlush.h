// Whether a run flushes each output to the disk before it puts it in place.
#pragma once

namespace mivo {

// Without the flush, a rename can reach the disk before the bytes it names:
// after a power cut the name may hold a file of the new length with zeros or
// missing data in it (most file systems), or nothing new at all. With it,
// the name holds the old file or the whole new one after a power cut too, at
// the cost of waiting for the disk once per output (bench/RESULTS.md).
enum class OutputFlush {
    None,
    BeforeRename,
};

}  // namespace mivo
