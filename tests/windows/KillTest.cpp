// mivo-convert.exe ended by TerminateProcess, as Windows ends a program at
// log-off, from the task manager or when it crashes: whatever moment it comes
// at, each output's name holds the old file or the whole new one, no input
// changes, and nothing but the program's own temporaries is left beside them.
#include "BackDated.h"
#include "JobCounts.h"
#include "KilledWriteScene.h"
#include "NoteOnSong.h"
#include "TempDirectory.h"
#include "TextsAndLimits.h"
#include "WorkedSong.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// mivo-convert.exe of this build, found from where this program is.
std::string ConverterPath()
{
    std::vector<char> self(MAX_PATH);
    const DWORD length = ::GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
    return (fs::path(std::string(self.data(), length)).parent_path() / MIVO_CONVERT_RELATIVE_PATH).string();
}

// The size of the file at path, or -1 when there is none. A look at the
// folder's entry, so that the file is not opened while the program writes it.
std::int64_t SizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// The size of the largest of the program's temporaries in folder, or -1.
std::int64_t LargestTemporary(const std::string& folder)
{
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((folder + "\\" + std::string(kTemporaryPrefix) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return -1;
    }
    std::int64_t largest = -1;
    do {
        largest = std::max(largest, static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                                              found.nFileSizeLow));
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return largest;
}

// When the program is ended: right after it is started, once the large
// output's temporary holds a share of its bytes (1.0: all, not yet moved),
// or once the large output is in place (the run goes on with the next file).
// Moments of the write itself rather than times: how long a run takes under
// Wine varies several times over with the machine's load.
struct Moment {
    enum { AtStart, TemporaryHolds, OutputInPlace } when;
    double share = 0;

    [[nodiscard]] std::string Name() const
    {
        switch (when) {
        case AtStart:
            return "at start";
        case TemporaryHolds:
            return "temporary at " + std::to_string(static_cast<int>(share * 100)) + "%";
        case OutputInPlace:
            break;
        }
        return "output in place";
    }
};

// Starts mivo-convert.exe on paths with jobs files at once, its standard
// output discarded, ends it with TerminateProcess once the moment is reached
// in folder (the large output and its size given) and waits until it is
// gone. Returns whether it was still running when terminated.
bool RunAndTerminate(const std::vector<std::string>& paths, std::size_t jobs, const Moment& moment,
                     const std::string& folder, const std::string& output, std::int64_t outputBytes)
{
    std::string commandLine;
    for (const std::string& word : {ConverterPath(), std::string("--jobs"), std::to_string(jobs)}) {
        commandLine.append(commandLine.empty() ? "\"" : " \"").append(word).append("\"");
    }
    for (const std::string& path : paths) {
        commandLine.append(" \"").append(path).append("\"");
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE discard = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = discard;
    startup.hStdOutput = discard;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &process);
    ::CloseHandle(discard);
    if (!started) {
        ADD_FAILURE() << "cannot start " << commandLine;
        return false;
    }
    const auto reached = [&] {
        if (moment.when == Moment::AtStart) {
            return true;
        }
        // Once the output is in place every moment of its write has passed
        // (a move between two looks passes the last ones): the run ends then.
        if (SizeOf(output) == outputBytes) {
            return true;
        }
        return moment.when == Moment::TemporaryHolds &&
               static_cast<double>(LargestTemporary(folder)) >= moment.share * static_cast<double>(outputBytes);
    };
    // A millisecond's wait between looks; a program that neither reaches the
    // moment nor ends within a minute hangs.
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool running = true;
    while (!reached() && (running = ::WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) &&
           std::chrono::steady_clock::now() < hangGuard) {
    }
    running = running && ::TerminateProcess(process.hProcess, 1);
    if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "mivo-convert.exe did not end after TerminateProcess";
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return running;
}

class Terminate : public testing::TestWithParam<std::size_t> {};

TEST_P(Terminate, AtAnyMomentLeavesEachOutputOldOrWholeNew)
{
    const std::vector<Moment> moments = {
        {Moment::AtStart},
        {Moment::TemporaryHolds, 0.01},
        {Moment::TemporaryHolds, 0.2},
        {Moment::TemporaryHolds, 0.4},
        {Moment::TemporaryHolds, 0.6},
        {Moment::TemporaryHolds, 0.8},
        {Moment::TemporaryHolds, 0.95},
        {Moment::TemporaryHolds, 0.99},
        // Written, then closed and moved: the moments around the move.
        {Moment::TemporaryHolds, 1.0},
        {Moment::TemporaryHolds, 1.0},
        {Moment::OutputInPlace},
    };
    const TempDirectory dir;
    const KilledWriteScene scene(dir, kLargeBytes);
    int whole = 0;
    int old = 0;
    int ended = 0;        // moments the program had ended before
    int temporaries = 0;  // temporaries the terminated program left
    std::string outcomes;
    for (const Moment& moment : moments) {
        scene.LayOldOutputs();
        const auto start = std::chrono::steady_clock::now();
        const bool terminated = RunAndTerminate(scene.Paths(), GetParam(), moment, dir.Path(""),
                                                scene.LargeOutputPath(),
                                                static_cast<std::int64_t>(scene.LargeOutputBytes()));
        const auto lasted =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ended += terminated ? 0 : 1;
        const KilledWriteScene::Look look = scene.LookAfter("terminated " + moment.Name());
        (look.largeWhole ? whole : old) += 1;
        temporaries += look.temporaries;
        outcomes += moment.Name() + ": " + (look.largeWhole ? "whole" : "old") + " after " +
                    std::to_string(lasted.count()) + " ms" + (terminated ? "; " : " (had ended); ");
    }
    KilledWriteScene::ExpectOldAndWholeSeen(old, whole);
    RecordProperty("old", old);
    RecordProperty("whole", whole);
    RecordProperty("ended", ended);
    RecordProperty("temporaries", temporaries);
    RecordProperty("outcomes", outcomes);
    std::cout << "old " << old << ", whole " << whole << ", ended before the moment " << ended
              << ", temporaries left " << temporaries << "\n"
              << outcomes << "\n";
}

// The names of the program's temporaries in folder.
std::vector<std::string> TemporariesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kTemporaryPrefix)) {
            names.push_back(entry.path().string());
        }
    }
    return names;
}

// Every temporary is named on Windows, so what the readers write ahead of
// the outputs' turns is what a kill leaves: with a large file holding up the
// writer and many small ones after it, a kill leaves at most the few the run
// writes ahead (kMostNamedTemporariesAhead) and the writer's own. A run after
// it removes them once they are old enough.
TEST_P(Terminate, LeavesAtMostAFewTemporariesThatTheNextRunRemoves)
{
    const TempDirectory dir;
    std::vector<std::string> paths = {dir.Write("first.mid", WorkedSong())};
    constexpr std::size_t kHoldingBytes = 24 << 20;
    const Bytes holding = NoteOnSong(kHoldingBytes, 0x40);
    paths.push_back(dir.Write("big.mid", holding));
    for (int i = 0; i < 60; ++i) {
        paths.push_back(dir.Write("small" + std::to_string(i) + ".mid", WorkedSong()));
    }
    const std::string bigOutput = dir.Path("Mivo_big.mid");
    const auto outputBytes = static_cast<std::int64_t>(NoteOnSong(kHoldingBytes, 0x7F).size());
    std::size_t mostLeft = 0;
    for (const double share : {0.3, 0.9}) {
        RunAndTerminate(paths, GetParam(), {Moment::TemporaryHolds, share}, dir.Path(""), bigOutput, outputBytes);
        const std::vector<std::string> left = TemporariesIn(dir.Path(""));
        EXPECT_LE(left.size(), kMostNamedTemporariesAhead + 1) << "terminated with the large temporary at " << share;
        mostLeft = std::max(mostLeft, left.size());
        for (const std::string& path : left) {
            BackDate(path);
        }
        fs::remove(bigOutput);
    }
    RecordProperty("most temporaries left", static_cast<int>(mostLeft));
    std::cout << "at most " << mostLeft << " temporaries left by a kill\n";

    // A run to its end: the moment watched for is a file that never comes.
    EXPECT_FALSE(RunAndTerminate(paths, GetParam(), {Moment::OutputInPlace}, dir.Path(""), dir.Path("never"), 1));
    EXPECT_EQ(dir.Read("Mivo_small59.mid"), ConvertedWorkedSong());
    EXPECT_TRUE(TemporariesIn(dir.Path("")).empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, Terminate, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
