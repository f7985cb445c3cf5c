// mivo-convert-threads [--phases] [--one-read] THREADS FILE...: each file
// converted by the engine's own steps, one file after another, with the
// read, the scan and the rescale given THREADS threads ("all": one per usable
// CPU): read into a block of its own, convert it (ConvertBuffer: guard, scan,
// rescale), write Mivo_<name> beside it (SaveFile), free the block. With one
// thread, or --one-read, the read is LoadFileWithGuard's one request;
// otherwise the loader's steps with the read
// split into ranges (ReadConcurrently), as the loader would do given the
// threads. The run itself gives every file one thread until it is told
// otherwise; this shows what more threads give a large file. With --phases
// each step's milliseconds go to standard error, one line a file.
#include "TextsAndLimits.h"
#include "files/ConcurrentRead.h"
#include "files/FileTransfer.h"
#include "files/OutputNaming.h"
#include "midi/ConvertBuffer.h"
#include "platform/File.h"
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

// LoadFileWithGuard's steps with the read split over threads.
mivo::LoadResult LoadInRanges(const std::string& path, std::size_t threads, mivo::OwnedBlock& block)
{
    mivo::platform::File file;
    mivo::FileErrorCause cause = mivo::FileErrorCause::None;
    if (!file.Open(path, mivo::platform::File::Mode::ReadExisting, cause)) {
        return {mivo::MessageText(mivo::kCannotOpenText), {}, cause};
    }
    const std::uint64_t length = file.Length();
    if (length > static_cast<std::uint64_t>(mivo::kMaxFileSize)) {
        return {mivo::MessageText(mivo::kNoMemoryText), {}};
    }
    const auto size = static_cast<std::int32_t>(length);
    auto* data = static_cast<std::uint8_t*>(block.Allocate(static_cast<std::size_t>(size) + mivo::kGuardSize));
    if (data == nullptr) {
        return {mivo::MessageText(mivo::kNoMemoryText), {}};
    }
    const std::size_t got = mivo::ReadConcurrently(file, data, static_cast<std::size_t>(size), threads);
    file.Close();
    return {got == static_cast<std::size_t>(size) ? mivo::MessageText() : mivo::MessageText(mivo::kReadErrorText),
            {data, size}};
}

bool Convert(const std::string& path, std::size_t threads, bool oneRead, bool phases)
{
    const auto start = Clock::now();
    mivo::OwnedBlock block;
    mivo::LoadResult loaded = threads < 2 || oneRead ? mivo::LoadFileWithGuard(path, mivo::kGuardSize, block, {}, 1)
                                                     : LoadInRanges(path, threads, block);
    if (!loaded.text.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), loaded.text.c_str());
        return false;
    }
    const auto read = Clock::now();
    // The scan's end is the moment the conversion looks at what it found.
    auto scanned = read;
    const mivo::MessageText text =
        mivo::ConvertBuffer(loaded.buffer.data, loaded.buffer.size, lists, threads, mivo::Split::WhenLarge, {},
                            [&scanned](const std::uint8_t*, const mivo::LevelOffsetLists&) { scanned = Clock::now(); });
    const auto rescaled = Clock::now();
    if (!text.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), text.c_str());
        return false;
    }
    mivo::FileErrorCause cause = mivo::FileErrorCause::None;
    const mivo::MessageText saved =
        mivo::SaveFile(mivo::MakeOutputPath(path), loaded.buffer.data, loaded.buffer.size, cause);
    const auto written = Clock::now();
    block.Free();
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
    bool phases = false;
    bool oneRead = false;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        phases = phases || std::strcmp(argv[arg], "--phases") == 0;
        oneRead = oneRead || std::strcmp(argv[arg], "--one-read") == 0;
    }
    if (argc - arg < 2) {
        std::fprintf(stderr, "usage: mivo-convert-threads [--phases] [--one-read] THREADS|all FILE...\n");
        return 2;
    }
    const std::size_t threads = std::strcmp(argv[arg], "all") == 0 ? mivo::platform::UsableCpuCount()
                                                                   : std::strtoul(argv[arg], nullptr, 10);
    for (++arg; arg < argc; ++arg) {
        if (!Convert(argv[arg], threads, oneRead, phases)) {
            return 1;
        }
    }
    return 0;
}
