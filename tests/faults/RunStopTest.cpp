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

INSTANTIATE_TEST_SUITE_P(Jobs, RunStop, testing::Values(1, 2, 8),
                         [](const testing::TestParamInfo<std::size_t>& caseInfo) {
                             return "Jobs" + std::to_string(caseInfo.param);
                         });

}  // namespace
}  // namespace mivo::test
