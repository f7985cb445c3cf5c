// An interrupt while mivo-convert writes a large output: the output under
// its name is the old one or the whole new one, never a cut one, and the
// program says it stopped and exits as an interrupted program does.
#include "FaultFixture.h"
#include "KilledWriteScene.h"

#include "NoteOnSong.h"
#include "TextsAndLimits.h"
#include "files/OutputNaming.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace mivo::test {
namespace {

struct Interrupted {
    int status = -1;  // the exit status, or the negated signal that ended it
    std::string out;
};

// Starts mivo-convert on paths with jobs files at once, its standard output
// going to the file "stdout" in dir. Returns its process, or -1.
pid_t StartConverter(const TempDirectory& dir, const std::vector<std::string>& paths, std::size_t jobs)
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
    if (child < 0) {
        ADD_FAILURE() << "cannot start mivo-convert";
    }
    return child;
}

// Waits for the started child and collects what it left. A child that has
// not ended after a minute hangs: it is killed, and the test fails.
Interrupted AwaitConverter(const TempDirectory& dir, pid_t child)
{
    Interrupted result;
    int status = 0;
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < hangGuard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        ADD_FAILURE() << "mivo-convert did not end after the signal";
        ::kill(child, SIGKILL);
        ended = ::waitpid(child, &status, 0);
    }
    if (ended != child) {
        ADD_FAILURE() << "cannot wait for mivo-convert";
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = AsString(ReadWholeFile(dir.Path("stdout")).value_or(Bytes{}));
    return result;
}

// Starts mivo-convert on paths with jobs files at once, sends it signal
// after delay, and waits.
Interrupted RunAndInterrupt(const TempDirectory& dir, const std::vector<std::string>& paths, std::size_t jobs,
                            int signal, std::chrono::milliseconds delay)
{
    const pid_t child = StartConverter(dir, paths, jobs);
    if (child < 0) {
        return {};
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, signal);
    return AwaitConverter(dir, child);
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

// The size of the largest temporary the process holds open in dir: a named
// one beside the outputs, or an unnamed one, which the system shows as
// "dir/#<number> (deleted)". Nothing when it holds none, or is gone.
std::optional<std::int64_t> LargestTemporaryHeld(pid_t process, const std::string& dir)
{
    const std::string fds = "/proc/" + std::to_string(process) + "/fd";
    std::error_code error;
    std::optional<std::int64_t> largest;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (linkError || !target.starts_with(dir + "/")) {
            continue;
        }
        const std::string name = target.substr(dir.size() + 1);
        if (!name.starts_with(kTemporaryPrefix) && !name.starts_with("#")) {
            continue;
        }
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0) {
            largest = std::max(largest.value_or(0), static_cast<std::int64_t>(status.st_size));
        }
    }
    return largest;
}

// Whether the child has not ended yet; an ended one is left to be waited for.
bool Running(pid_t child)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// A stop while the large output's temporary holds a third of its bytes: that
// write has begun, so it is finished and put in place, at every job count,
// and the file after it is not started.
TEST_P(Interrupt, FinishesTheOutputWhoseWriteHasBegun)
{
    const TempDirectory dir;
    const Bytes input = NoteOnSong(kLargeBytes, 0x40);
    const Bytes converted = NoteOnSong(kLargeBytes, 0x7F);
    const std::string big = dir.Write("big.mid", input);
    const std::string small = dir.Write("small.mid", WorkedSong());
    const std::string folder = dir.Path("");
    const std::string dirPath = folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        dir.Write("Mivo_big.mid", ConvertedWorkedSong());
        std::filesystem::remove(MakeOutputPath(small));
        const pid_t child = StartConverter(dir, {big, small}, GetParam());
        ASSERT_GE(child, 0);
        const auto third = static_cast<std::int64_t>(converted.size() / 3);
        const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < hangGuard && Running(child)) {
            reached = LargestTemporaryHeld(child, dirPath).value_or(0) >= third;
        }
        ::kill(child, signal);
        const Interrupted result = AwaitConverter(dir, child);
        ASSERT_TRUE(reached) << "the large output's temporary was never seen at a third of its bytes";
        EXPECT_TRUE(dir.Read("Mivo_big.mid") == converted) << "the output being written was not finished";
        EXPECT_EQ(result.out, std::string(kStoppedText) + "\n");
        EXPECT_EQ(result.status, 128 + signal);
        EXPECT_FALSE(dir.Exists("Mivo_small.mid")) << "a file was started after the stop";
    }
}

// An output name that is a FIFO whose reader never reads: the write waits
// for room, and every interrupt ends that wait as it ends a run, the files
// after it untouched.
TEST_P(Interrupt, EndsAWriteToAFifoNobodyReads)
{
    const TempDirectory dir;
    const std::string big = dir.Write("big.mid", NoteOnSong(1 << 20, 0x40));
    const std::string small = dir.Write("small.mid", WorkedSong());
    const std::string fifo = MakeOutputPath(big);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        // Held open for reading, never read: the open succeeds, the write
        // fills the pipe and then waits.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
        const pid_t child = StartConverter(dir, {big, small}, GetParam());
        ASSERT_GE(child, 0);
        // The signal comes once the pipe is full, so the program is waiting
        // (the guard only ends a test whose program never gets there).
        int queued = 0;
        const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (::ioctl(reader, FIONREAD, &queued) == 0 && queued < capacity &&
               std::chrono::steady_clock::now() < hangGuard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(queued, capacity);
        ::kill(child, signal);
        const Interrupted result = AwaitConverter(dir, child);
        ::close(reader);
        EXPECT_EQ(result.out, std::string(kStoppedText) + "\n");
        EXPECT_EQ(result.status, 128 + signal);
        EXPECT_FALSE(dir.Exists("Mivo_small.mid")) << "a file was written after the stop";
    }
}

// Bytes the process has read so far (every thread's), or nothing once it is
// gone.
std::optional<std::uint64_t> BytesRead(pid_t process)
{
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

// A stop that comes once a large file is read ends its scan: the file is
// damaged at its very end, so a scan that went on would report that instead
// of stopping.
TEST_P(Interrupt, EndsTheScanOfALargeFile)
{
    const TempDirectory dir;
    Bytes input = NoteOnSong(kLargeBytes * 3, 0x40);
    // The end-of-track event becomes a text event longer than what is left.
    input[input.size() - 2] = 0x01;
    input[input.size() - 1] = 0x7F;
    const std::string big = dir.Write("big.mid", input);
    input = {};
    const std::string small = dir.Write("small.mid", WorkedSong());
    const pid_t child = StartConverter(dir, {big, small}, GetParam());
    ASSERT_GE(child, 0);
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::optional<std::uint64_t> read = 0;
    while ((read = BytesRead(child)) && *read < kLargeBytes * 3 && std::chrono::steady_clock::now() < hangGuard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGINT);
    const Interrupted result = AwaitConverter(dir, child);
    EXPECT_EQ(result.out, std::string(kStoppedText) + "\n");
    EXPECT_EQ(result.status, 128 + SIGINT);
    EXPECT_FALSE(dir.Exists("Mivo_big.mid"));
    EXPECT_FALSE(dir.Exists("Mivo_small.mid"));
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
    const KilledWriteScene scene(dir, largeBytes);
    int whole = 0;
    int old = 0;
    for (const int delayMs : delaysMs) {
        scene.LayOldOutputs();
        RunAndInterrupt(dir, scene.Paths(), GetParam(), SIGKILL, std::chrono::milliseconds(delayMs));
        const std::string context = "killed after " + std::to_string(delayMs) + " ms";
        const KilledWriteScene::Look look = scene.LookAfter(context, {"stdout"});
        (look.largeWhole ? whole : old) += 1;
    }
    KilledWriteScene::ExpectOldAndWholeSeen(old, whole);
    RecordProperty("old", old);
    RecordProperty("whole", whole);
}

INSTANTIATE_TEST_SUITE_P(Jobs, Interrupt, testing::Values(1, 8), [](const testing::TestParamInfo<std::size_t>& caseInfo) {
    return caseInfo.param == 1 ? std::string("OneJob") : std::to_string(caseInfo.param) + "Jobs";
});

}  // namespace
}  // namespace mivo::test
