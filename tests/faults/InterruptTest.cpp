// An interrupt while mivo-convert writes a large output: the output under
// its name is the old one or the whole new one, never a cut one, and the
// program says it stopped and exits as an interrupted program does.
#include "FaultFixture.h"

#include "TextsAndLimits.h"
#include "files/OutputNaming.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace mivo::test {
namespace {

constexpr std::size_t kLargeBytes = 100 << 20;

// A large file of note-ons at one velocity, each followed by a text event
// (the kinds hold at most 2^24 values): its output has every velocity at
// 127, so a whole new output, the old one and a cut one all differ.
Bytes NoteOnSong(std::size_t bytes, std::uint8_t velocity)
{
    Bytes block = {0x00, 0x90, 0x3C, velocity, 0x00, 0xFF, 0x01, 96};
    Append(block, Filler(96, 't'));
    Bytes body((bytes - 30) / block.size() * block.size());
    for (std::size_t at = 0; at < body.size(); at += block.size()) {
        std::memcpy(&body[at], block.data(), block.size());
    }
    Append(body, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(body);
}

struct Interrupted {
    int status = -1;  // the exit status, or the negated signal that ended it
    std::string out;
};

// Starts mivo-convert on paths with jobs files at once, sends it signal
// after delay, and waits.
Interrupted RunAndInterrupt(const TempDirectory& dir, const std::vector<std::string>& paths, std::size_t jobs,
                            int signal, std::chrono::milliseconds delay)
{
    std::vector<std::string> args = {MIVO_CONVERT_PATH, "--jobs", std::to_string(jobs)};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string outPath = dir.Path("stdout");
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0) {
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(125);
    }
    Interrupted result;
    if (child < 0) {
        ADD_FAILURE() << "cannot start mivo-convert";
        return result;
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, signal);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot wait for mivo-convert";
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = AsString(ReadWholeFile(outPath).value_or(Bytes{}));
    return result;
}

// With more than one job the second file is prepared while the first is
// written; after a stop it is still not written.
class Interrupt : public testing::TestWithParam<std::size_t> {};

TEST_P(Interrupt, DuringALargeWriteLeavesTheOldOutputOrTheWholeNewOne)
{
    const TempDirectory dir;
    const Bytes input = NoteOnSong(kLargeBytes, 0x40);
    const Bytes converted = NoteOnSong(kLargeBytes, 0x7F);
    const Bytes oldOutput = ConvertedWorkedSong();
    const std::string big = dir.Write("big.mid", input);
    const std::string small = dir.Write("small.mid", WorkedSong());
    const std::string output = MakeOutputPath(big);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int round = 0;
    bool sawStop = false;
    for (const int delayMs : {10, 20, 35, 50, 75, 100, 150, 250, 400}) {
        const int signal = signals[round++ % 3];
        dir.Write("Mivo_big.mid", oldOutput);
        std::filesystem::remove(MakeOutputPath(small));
        const Interrupted result = RunAndInterrupt(dir, {big, small}, GetParam(), signal, std::chrono::milliseconds(delayMs));
        const std::string context = "signal " + std::to_string(signal) + " after " + std::to_string(delayMs) + " ms";
        const Bytes now = dir.Read("Mivo_big.mid");
        EXPECT_TRUE(now == oldOutput || now == converted) << context << ": a cut output of " << now.size() << " bytes";
        EXPECT_EQ(dir.Read("big.mid"), input) << context;
        if (result.status == -signal) {
            // Ended before it could set its handlers: nothing was written.
            EXPECT_EQ(now, oldOutput) << context;
            continue;
        }
        if (result.out == std::string(kStoppedText) + "\n") {
            sawStop = true;
            EXPECT_EQ(result.status, 128 + signal) << context;
            EXPECT_FALSE(dir.Exists("Mivo_small.mid")) << context << ": a file was started after the stop";
        } else {
            // The run had taken its last file when the signal came, or was
            // over: it reports its own outcome, with the interrupt's status
            // unless it had already ended.
            EXPECT_EQ(result.out, std::string(kFinishedText) + "\n") << context;
            EXPECT_TRUE(result.status == 128 + signal || result.status == 0) << context << ": " << result.status;
            EXPECT_EQ(now, converted) << context;
        }
    }
    EXPECT_TRUE(sawStop) << "no interrupt came while the large file was converted";
}

// SIGKILL cannot be caught: whatever moment it comes at, each output's name
// holds the old file or the whole new one, no input changes, and nothing but
// the program's own temporaries is left beside them.
TEST_P(Interrupt, AKillAtAnyMomentLeavesEachOutputOldOrWholeNew)
{
    // A sanitizer's build converts several times slower: a smaller file and
    // fewer moments cover the write there as well.
    constexpr bool kSlowBuild = kAddressSanitizerBuild || kThreadSanitizerBuild;
    const std::size_t largeBytes = kSlowBuild ? kLargeBytes / 5 : kLargeBytes;
    const std::vector<int> delaysMs = kSlowBuild ? std::vector<int>{10, 40, 90, 160, 300, 600}
                                                 : std::vector<int>{5, 15, 30, 45, 60, 80, 100, 130, 160, 200, 260, 330, 420, 550};
    const TempDirectory dir;
    const Bytes input = NoteOnSong(largeBytes, 0x40);
    const Bytes converted = NoteOnSong(largeBytes, 0x7F);
    const std::string first = dir.Write("first.mid", WorkedSong());
    const std::string big = dir.Write("big.mid", input);
    const std::string last = dir.Write("last.mid", WorkedSong());
    // Old outputs of other contents, the large one longer than the new.
    const Bytes oldBig = Filler(largeBytes + 5000, 'o');
    const Bytes oldSmall = Filler(300, 'o');
    std::map<std::string, std::pair<Bytes, Bytes>> outputs = {
        {"Mivo_first.mid", {oldSmall, ConvertedWorkedSong()}},
        {"Mivo_big.mid", {oldBig, converted}},
        {"Mivo_last.mid", {oldSmall, ConvertedWorkedSong()}},
    };
    const std::set<std::string> inputs = {"first.mid", "big.mid", "last.mid", "stdout"};
    int whole = 0;
    int old = 0;
    for (const int delayMs : delaysMs) {
        for (const auto& [name, contents] : outputs) {
            dir.Write(name, contents.first);
        }
        RunAndInterrupt(dir, {first, big, last}, GetParam(), SIGKILL, std::chrono::milliseconds(delayMs));
        const std::string context = "killed after " + std::to_string(delayMs) + " ms";
        for (const auto& [name, contents] : outputs) {
            const Bytes now = dir.Read(name);
            EXPECT_TRUE(now == contents.first || now == contents.second)
                << context << ": " << name << " is torn, " << now.size() << " bytes";
            if (name == "Mivo_big.mid") {
                (now == contents.second ? whole : old) += 1;
            }
        }
        EXPECT_EQ(dir.Read("big.mid"), input) << context;
        EXPECT_EQ(dir.Read("first.mid"), WorkedSong()) << context;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(inputs.contains(name) || outputs.contains(name) || name.starts_with(kTemporaryPrefix))
                << context << ": " << name << " left behind";
            if (name.starts_with(kTemporaryPrefix)) {
                std::filesystem::remove(entry.path());
            }
        }
    }
    RecordProperty("old", old);
    RecordProperty("whole", whole);
}

INSTANTIATE_TEST_SUITE_P(Jobs, Interrupt, testing::Values(1, 8), [](const testing::TestParamInfo<std::size_t>& caseInfo) {
    return caseInfo.param == 1 ? std::string("OneJob") : std::to_string(caseInfo.param) + "Jobs";
});

}  // namespace
}  // namespace mivo::test
