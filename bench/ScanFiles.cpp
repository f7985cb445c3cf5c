// mivo-scan-files FILE...: the in-memory part of converting the files. Each
// file is read into a buffer with room for its guard (untimed), then
// converted as the run converts it (ConvertBuffer: guard, scan, rescale)
// while its bytes are in the cache, as in the run; prints the summed time of
// the conversions in milliseconds.
#include "TextsAndLimits.h"
#include "midi/ConvertBuffer.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

mivo::LevelOffsetLists lists;

std::vector<std::uint8_t> ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<std::uint8_t>> files;
    std::size_t largest = 0;
    for (int i = 1; i < argc; ++i) {
        files.push_back(ReadWhole(argv[i]));
        largest = std::max(largest, files.back().size());
    }
    std::vector<std::uint8_t> buffer(largest + mivo::kGuardSize);
    Clock::duration spent{};
    for (const auto& file : files) {
        std::copy(file.begin(), file.end(), buffer.begin());
        const auto start = Clock::now();
        if (!mivo::ConvertBuffer(buffer.data(), static_cast<std::int32_t>(file.size()), lists).empty()) {
            std::fprintf(stderr, "a file does not convert\n");
            return 1;
        }
        spent += Clock::now() - start;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(spent).count());
    return 0;
}
