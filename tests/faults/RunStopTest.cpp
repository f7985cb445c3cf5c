// A stop requested while a run writes: the output being written is completed,
// no file after it is written, and the run says it stopped. The output being
// written is a FIFO, so that the test holds the run inside that write, asks
// for the stop and only then lets the write finish.
#include "FaultFixture.h"

#include "files/OutputNaming.h"
#include "run/ConversionRun.h"
#include "run/RunControl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace mivo::test {
namespace {

constexpr std::size_t kFiles = 12;
constexpr std::size_t kHeld = 4;  // the file whose write the test holds

std::string NameOf(std::size_t i)
{
    return "song-" + std::to_string(100 + i) + ".mid";
}

class RunStop : public FaultTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(RunStop, DuringAWriteCompletesThatOutputAndWritesNoOther)
{
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kFiles; ++i) {
        // More than a pipe holds, so that the held write waits for the test.
        paths.push_back(Input(NameOf(i), i == kHeld ? TextOnlyInput(300000) : WorkedSong()));
    }
    const std::string held = MakeOutputPath(paths[kHeld]);
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    // Open before the run, so that the run's open of the output finds a reader.
    const int fifo = ::open(held.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);

    Bytes received;
    std::thread drain([&] {
        pollfd ready{fifo, POLLIN, 0};
        ::poll(&ready, 1, -1);  // the write has begun
        RequestStop();
        for (;;) {
            std::uint8_t block[65536];
            const ssize_t got = ::read(fifo, block, sizeof block);
            if (got == 0) {
                return;  // the run closed the output
            }
            if (got > 0) {
                received.insert(received.end(), block, block + got);
            } else {
                ::poll(&ready, 1, -1);
            }
        }
    });
    ProgressCounter progress;
    RunOptions watched = AtJobs(GetParam());
    watched.progress = &progress;
    const RunOutcome outcome = ConvertAll(paths, watched);
    const std::string& text = outcome.text;
    drain.join();
    ::close(fifo);

    EXPECT_EQ(text, kStoppedText);
    EXPECT_EQ(received, TextOnlyInput(300000)) << "the held output is complete";
    for (std::size_t i = 0; i < kHeld; ++i) {
        ExpectOutput(NameOf(i), ConvertedWorkedSong());
    }
    for (std::size_t i = kHeld + 1; i < kFiles; ++i) {
        ExpectNoOutput(NameOf(i));
    }
    EXPECT_EQ(progress.Read().finished, kHeld + 1);
    EXPECT_EQ(outcome.failedIndex, std::nullopt);
    EXPECT_FALSE(StopRequested()) << "the request outlived its run";
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

// A stop while the run asks after every input, which it does once before the
// first output's write: the run stops there, and nothing is written. The
// list holds 20,000 entries, each a path through a chain of "d/.." into a
// folder that is another for every other entry (so each costs a few dozen
// steps of the system's path walk), and the stop comes once the first file
// is read: its scan takes microseconds, the questions seconds.
TEST_P(RunStop, DuringTheQuestionsBeforeTheFirstWriteWritesNothing)
{
    constexpr std::size_t kEntries = 20'000;
    const Bytes song = WorkedSong();
    std::vector<std::string> paths = {Input("first.mid", song)};
    std::filesystem::create_directory(dir_.Path("d"));
    std::string oneWay;
    for (int step = 0; step < 50; ++step) {
        oneWay += "d/../";
    }
    const std::string ways[] = {dir_.Path(oneWay + "d/"), dir_.Path(oneWay + "d/../d/")};
    for (std::size_t i = 1; i < kEntries; ++i) {
        paths.push_back(ways[i % 2] + "song-" + std::to_string(i) + ".mid");
    }
    const std::uint64_t before = BytesReadByProcess();
    std::thread stopper([&] {
        const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (BytesReadByProcess() - before < song.size() && std::chrono::steady_clock::now() < hangGuard) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        RequestStop();
    });
    const auto started = std::chrono::steady_clock::now();
    const RunOutcome outcome = ConvertAll(paths, AtJobs(GetParam()));
    const auto lasted = std::chrono::steady_clock::now() - started;
    stopper.join();

    EXPECT_EQ(outcome.text, kStoppedText);
    ExpectNoOutput("first.mid");
    EXPECT_FALSE(StopRequested()) << "the request outlived its run";
    RecordProperty("run ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(lasted).count()));
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

INSTANTIATE_TEST_SUITE_P(Jobs, RunStop, testing::Values(1, 2, 8),
                         [](const testing::TestParamInfo<std::size_t>& caseInfo) {
                             return "Jobs" + std::to_string(caseInfo.param);
                         });

}  // namespace
}  // namespace mivo::test
