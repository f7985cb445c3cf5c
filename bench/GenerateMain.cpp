// mivo-generate: writes the benchmarks' MIDI files.
//   mivo-generate SEED BYTES FILE   one format-1 file of about BYTES
//   mivo-generate --large FILE      the benchmarks' 100 MB file
//   mivo-generate --large-format0 FILE
//                                   a format-0 file of about that size
//   mivo-generate --batch DIR       the benchmarks' 1,000 files: DIR/in-0000.mid ...
// Prints the bytes written and the loudness entries the files hold, as JSON.
#include "BenchmarkInputs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using mivo::bench::GeneratedFile;
using mivo::bench::LevelCounts;

// A file already at path is emptied first. If the open fails, the stream stays in its failed
// state, the write does nothing, and the result is false.
bool WriteFile(const std::string& path, const GeneratedFile& file)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    return static_cast<bool>(out);
}

// The casts match %llu, since std::uint64_t is unsigned long on some platforms. "entries" is the
// sum of the four counts before it.
void PrintSummary(std::size_t files, std::uint64_t bytes, const LevelCounts& counts)
{
    std::printf("{\"files\": %zu, \"bytes\": %llu, \"volume\": %llu, \"expression\": %llu, "
                "\"note_on\": %llu, \"note_off\": %llu, \"entries\": %llu}\n",
                files, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(counts.volume),
                static_cast<unsigned long long>(counts.expression), static_cast<unsigned long long>(counts.noteOn),
                static_cast<unsigned long long>(counts.noteOff), static_cast<unsigned long long>(counts.Total()));
}

// Base 10 throughout, so "010" is 10. Text that does not begin with a number gives 0, and whatever
// follows the digits is dropped: "12k" gives 12.
std::uint64_t Number(const char* text)
{
    return std::strtoull(text, nullptr, 10);
}

// 2 marks a wrong command line, apart from the 1 of a failed write.
int Usage()
{
    std::fputs("usage: mivo-generate SEED BYTES FILE\n"
               "       mivo-generate --large FILE\n"
               "       mivo-generate --large-format0 FILE\n"
               "       mivo-generate --batch DIR\n",
               stderr);
    return 2;
}

// The summary follows the write, so a failed write leaves standard output without JSON.
int WriteOne(const GeneratedFile& file, const char* path)
{
    if (!WriteFile(path, file)) {
        std::perror(path);
        return 1;
    }
    PrintSummary(1, file.bytes.size(), file.counts);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4) {
        return WriteOne(mivo::bench::GenerateMidi(Number(argv[1]), Number(argv[2])), argv[3]);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--large") {
        return WriteOne(mivo::bench::LargeFile(), argv[2]);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--large-format0") {
        return WriteOne(mivo::bench::LargeFormat0File(), argv[2]);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--batch") {
        // The whole batch is generated in memory before the first file is written.
        const auto files = mivo::bench::BatchFiles();
        LevelCounts total;
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            char name[32];
            // The name brings the slash, so DIR needs none at its end. Four digits are the least
            // width; even a 20-digit index makes 28 characters and fits.
            std::snprintf(name, sizeof name, "/in-%04zu.mid", i);
            // DIR must exist, as ofstream creates no directories. The first failure ends the run
            // without a summary and leaves the files written before it.
            if (!WriteFile(argv[2] + std::string(name), files[i])) {
                std::perror(argv[2]);
                return 1;
            }
            bytes += files[i].bytes.size();
            total.volume += files[i].counts.volume;
            total.expression += files[i].counts.expression;
            total.noteOn += files[i].counts.noteOn;
            total.noteOff += files[i].counts.noteOff;
        }
        PrintSummary(files.size(), bytes, total);
        return 0;
    }
    return Usage();
}
