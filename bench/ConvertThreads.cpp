// mivo-convert-threads [--phases] THREADS FILE...: each file converted by the
// engine's own steps, one file after another, with the scan and the rescale
// given THREADS threads ("all": one per usable CPU): read into a pool block
// (LoadFileWithGuard), guard, scan, rescale, write Mivo_<name> beside it
// (SaveFile), free the block. The run itself gives every file one thread
// until it is told otherwise; this shows what more threads give a large file.
// With --phases each step's milliseconds go to standard error, one line a file.
#include "FileTransfer.h"
#include "MidiScan.h"
#include "OutputNaming.h"
#include "TextsAndLimits.h"
#include "platform/Runtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

mivo::LevelOffsetLists lists;

bool Convert(const std::string& path, std::size_t threads, bool phases)
{
    const auto start = Clock::now();
    mivo::LoadResult loaded = mivo::LoadFileWithGuard(path, mivo::kGuardSize);
    if (!loaded.text.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), loaded.text.c_str());
        return false;
    }
    const auto read = Clock::now();
    mivo::LayOutGuard(loaded.buffer.data, loaded.buffer.size);
    const mivo::MessageText text = mivo::ScanMidi(loaded.buffer.data, loaded.buffer.size, lists, threads);
    const auto scanned = Clock::now();
    if (!text.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), text.c_str());
        mivo::PoolBuffer(0);
        return false;
    }
    mivo::RescaleLevels(loaded.buffer.data, lists, threads);
    const auto rescaled = Clock::now();
    const mivo::MessageText saved = mivo::SaveFile(mivo::MakeOutputPath(path), loaded.buffer.data, loaded.buffer.size);
    const auto written = Clock::now();
    mivo::PoolBuffer(0);
    const auto freed = Clock::now();
    if (phases) {
        std::fprintf(stderr, "read %.1f scan %.1f rescale %.1f write %.1f free %.1f ms\n", Milliseconds(start, read),
                     Milliseconds(read, scanned), Milliseconds(scanned, rescaled), Milliseconds(rescaled, written),
                     Milliseconds(written, freed));
    }
    return saved.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    mivo::platform::InitialiseRuntime();
    int arg = 1;
    const bool phases = arg < argc && std::strcmp(argv[arg], "--phases") == 0;
    arg += phases ? 1 : 0;
    if (argc - arg < 2) {
        std::fprintf(stderr, "usage: mivo-convert-threads [--phases] THREADS|all FILE...\n");
        return 2;
    }
    const std::size_t threads = std::strcmp(argv[arg], "all") == 0 ? mivo::platform::UsableCpuCount()
                                                                   : std::strtoul(argv[arg], nullptr, 10);
    for (++arg; arg < argc; ++arg) {
        if (!Convert(argv[arg], threads, phases)) {
            return 1;
        }
    }
    return 0;
}
