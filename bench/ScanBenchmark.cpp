// Scan and rescale in memory, beside the simplest walk over the same bytes.
//
//   ScanAndRescale/large   ScanMidi + RescaleLevels over the 100 MB file
//   Scan/large             ScanMidi alone over it: where the time of the two goes
//   HighBitLoop/large      a scalar loop testing every byte's high bit with a
//                          branch (a volatile counter keeps it scalar)
//   ScanAndRescaleToLoop/large
//                          both, back to back in every iteration; counter
//                          "ratio" = loop time / scan-and-rescale time, which
//                          a busy or drifting machine changes far less than
//                          either time alone
//   ScanAndRescale/batch   scan and rescale over the 1,000 batch files, one
//                          after another, each copied in just before (untimed)
//   ScanAndRescaleThreads/large/N
//                          the 100 MB file's tracks walked by N threads and
//                          the rescale split over them
//   ScanThreads/large-format0/N
//                          the one track of the format-0 file of about the
//                          large file's size split among N threads
//   ScanThreads/B/N        the walk of a generated 16-part file of B bytes
//                          with N threads (N = 1: the one-thread walk), the
//                          split forced whatever the size: where splitting
//                          starts to pay (kConcurrentScanMinBytes)
//
// Buffers are laid out as the run lays them out (file, then its guard),
// untimed. The rescale of an already rescaled buffer walks and writes
// the same bytes, so iterations need no fresh copy.
#include "BenchmarkInputs.h"

#include "TextsAndLimits.h"
#include "midi/MidiScan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using mivo::bench::GeneratedFile;

mivo::LevelOffsetLists lists;

// The file, then its guard, as the run lays them out.
void LayOut(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& buffer)
{
    std::copy(file.begin(), file.end(), buffer.begin());
    mivo::LayOutGuard(buffer.data(), static_cast<std::int32_t>(file.size()));
}

struct LaidOut {
    std::vector<std::uint8_t> buffer;
    std::int32_t size;
};

LaidOut LaidOutFile(const GeneratedFile& file)
{
    LaidOut laidOut{std::vector<std::uint8_t>(file.bytes.size() + mivo::kGuardReadBytes),
                    static_cast<std::int32_t>(file.bytes.size())};
    LayOut(file.bytes, laidOut.buffer);
    return laidOut;
}

LaidOut& LargeBuffer()
{
    static LaidOut large = LaidOutFile(mivo::bench::LargeFile());
    return large;
}

LaidOut& LargeFormat0Buffer()
{
    static LaidOut large = LaidOutFile(mivo::bench::LargeFormat0File());
    return large;
}

const std::vector<GeneratedFile>& BatchFiles()
{
    static const std::vector<GeneratedFile> batch = mivo::bench::BatchFiles();
    return batch;
}

void ScanAndRescale(benchmark::State& state, std::uint8_t* buffer, std::int32_t size)
{
    if (!mivo::ScanMidi(buffer, size, lists).empty()) {
        state.SkipWithError("the generated file does not convert");
        return;
    }
    mivo::RescaleLevels(buffer, lists);
}

void BM_ScanAndRescaleLarge(benchmark::State& state)
{
    LaidOut& large = LargeBuffer();
    for (auto _ : state) {
        ScanAndRescale(state, large.buffer.data(), large.size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * large.size);
}

void BM_ScanLarge(benchmark::State& state)
{
    LaidOut& large = LargeBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mivo::ScanMidi(large.buffer.data(), large.size, lists));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * large.size);
}

// The reference walk: one test of the high bit per byte, with a branch; the
// volatile counter keeps the compiler from vectorising or removing it.
[[gnu::noinline]] std::uint64_t CountHighBytes(const std::uint8_t* bytes, std::int32_t size)
{
    volatile std::uint64_t highBytes = 0;
    for (std::int32_t i = 0; i < size; ++i) {
        if (bytes[i] & 0x80) {
            highBytes = highBytes + 1;
        }
    }
    return highBytes;
}

void BM_HighBitLoopLarge(benchmark::State& state)
{
    const LaidOut& large = LargeBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CountHighBytes(large.buffer.data(), large.size));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * large.size);
}

void BM_ScanAndRescaleToLoopLarge(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    LaidOut& large = LargeBuffer();
    double ratios = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(CountHighBytes(large.buffer.data(), large.size));
        const auto looped = Clock::now();
        ScanAndRescale(state, large.buffer.data(), large.size);
        const auto scanned = Clock::now();
        ratios += std::chrono::duration<double>(looped - start).count() /
                  std::chrono::duration<double>(scanned - looped).count();
        state.SetIterationTime(std::chrono::duration<double>(scanned - start).count());
    }
    state.counters["ratio"] = benchmark::Counter(ratios, benchmark::Counter::kAvgIterations);
}

// Each file is copied into the buffer and given its guard untimed, as the
// run reads it just before its scan: the walk finds it in the cache.
void BM_ScanAndRescaleBatch(benchmark::State& state)
{
    const std::vector<GeneratedFile>& batch = BatchFiles();
    std::size_t largest = 0;
    std::int64_t bytes = 0;
    for (const GeneratedFile& file : batch) {
        largest = std::max(largest, file.bytes.size());
        bytes += static_cast<std::int64_t>(file.bytes.size());
    }
    std::vector<std::uint8_t> buffer(largest + mivo::kGuardReadBytes);
    for (auto _ : state) {
        for (const GeneratedFile& file : batch) {
            state.PauseTiming();
            LayOut(file.bytes, buffer);
            state.ResumeTiming();
            ScanAndRescale(state, buffer.data(), static_cast<std::int32_t>(file.bytes.size()));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

void BM_ScanAndRescaleThreadsLarge(benchmark::State& state)
{
    LaidOut& large = LargeBuffer();
    const auto threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        if (!mivo::ScanMidi(large.buffer.data(), large.size, lists, threads, mivo::Split::Always).empty()) {
            state.SkipWithError("the generated file does not convert");
            return;
        }
        mivo::RescaleLevels(large.buffer.data(), lists, threads);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * large.size);
}

void BM_ScanThreads(benchmark::State& state)
{
    const GeneratedFile file = mivo::bench::GenerateMidi(mivo::bench::kLargeFileSeed, static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> buffer(file.bytes.size() + mivo::kGuardReadBytes);
    LayOut(file.bytes, buffer);
    const auto size = static_cast<std::int32_t>(file.bytes.size());
    const auto threads = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(mivo::ScanMidi(buffer.data(), size, lists, threads, mivo::Split::Always));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// The one track of the format-0 file split among N threads (N = 1: the
// one-thread walk).
void BM_ScanThreadsLargeFormat0(benchmark::State& state)
{
    LaidOut& large = LargeFormat0Buffer();
    const auto threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            mivo::ScanMidi(large.buffer.data(), large.size, lists, threads, mivo::Split::Always));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * large.size);
}

}  // namespace

BENCHMARK(BM_ScanThreadsLargeFormat0)
    ->Name("ScanThreads/large-format0")
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScanAndRescaleThreadsLarge)
    ->Name("ScanAndRescaleThreads/large")
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScanThreads)
    ->Name("ScanThreads")
    ->ArgsProduct({{1 << 17, 1 << 18, 1 << 19, 1 << 20, 1 << 21, 1 << 22}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ScanAndRescaleLarge)->Name("ScanAndRescale/large")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanLarge)->Name("Scan/large")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighBitLoopLarge)->Name("HighBitLoop/large")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanAndRescaleToLoopLarge)
    ->Name("ScanAndRescaleToLoop/large")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ScanAndRescaleBatch)->Name("ScanAndRescale/batch")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
