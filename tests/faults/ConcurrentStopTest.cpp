// A run with several workers stops exactly where a run in order stops: for
// each way a file can fail, with the failing file in the middle of a long
// list, the files before it have their outputs, the files after it have
// none, and the run reports the failing file's text or exception.
#include "FaultFixture.h"

#include "files/OutputNaming.h"
#include "run/ConversionRun.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <tuple>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFiles = 24;
constexpr std::size_t kFailing = 11;

// Names the file at index i of the list.
std::string NameOf(std::size_t i)
{
    return "song-" + std::to_string(100 + i) + ".mid";
}

// What the failing file is made of, and what the run must report for it.
struct FailureCase {
    const char* name;
    // Makes the failing file (and whatever is in its output's place) at
    // path; returns false when the system cannot produce the failure.
    std::function<bool(const std::string& path)> make;
    std::string_view text;  // the run's text, or empty for a file exception
    std::optional<platform::FileErrorCause> cause;  // the exception's, when known beforehand
    bool exceptionNamesOutput = false;  // or the input
    bool holdsLock = false;             // another process holds the input locked
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

const FailureCase kCases[] = {
    {"ScanFailure",
     [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << AsString(Smf(2, {{0x00, 0xFF, 0x2F, 0x00}}));
         return true;
     },
     kUnsupportedFormatText, std::nullopt},
};

class ConcurrentStop : public FaultTest, public testing::WithParamInterface<std::tuple<FailureCase, std::size_t>> {
protected:
    // The list: files before the failing one alternate between large and
    // small, so that later ones are ready before earlier ones; files after
    // it are small and ready early.
    std::vector<std::string> MakeList()
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < kFiles; ++i) {
            if (i == kFailing) {
                paths.push_back(dir_.Path(NameOf(i)));
                continue;
            }
            const bool large = i < kFailing && i % 2 == 0;
            paths.push_back(Input(NameOf(i), large ? TextOnlyInput(300000) : WorkedSong()));
        }
        return paths;
    }

};

TEST_P(ConcurrentStop, AtTheFirstFailingFileInListOrder)
{
    const auto& [failure, jobs] = GetParam();
    const std::vector<std::string> paths = MakeList();
    if (!failure.make(paths[kFailing])) {
        GTEST_SKIP() << failure.name << " cannot be produced on this system";
    }
    std::optional<LockHolder> holder;
    if (failure.holdsLock) {
        holder.emplace(paths[kFailing]);
        ASSERT_TRUE(holder->Holding());
    }
    const RunOutcome outcome = ConvertAll(paths, AtJobs(jobs));

    if (failure.text.empty()) {
        ASSERT_TRUE(outcome.fileError.has_value()) << "the run returned " << outcome.text;
        if (failure.cause) {
            EXPECT_EQ(outcome.fileError->Cause(), *failure.cause);
        }
        const std::string named = failure.exceptionNamesOutput ? MakeOutputPath(paths[kFailing]) : paths[kFailing];
        EXPECT_EQ(outcome.fileError->FullPath(), named);
    } else {
        EXPECT_FALSE(outcome.fileError.has_value()) << outcome.fileError->what();
        EXPECT_EQ(outcome.text, failure.text);
    }
    for (std::size_t i = 0; i < kFiles; ++i) {
        if (i < kFailing) {
            const auto input = ReadWholeFile(paths[i]);
            ASSERT_TRUE(input.has_value());
            // Text-only files convert to themselves.
            ExpectOutput(NameOf(i), *input == WorkedSong() ? ConvertedWorkedSong() : *input);
        } else if (i > kFailing) {
            ExpectNoOutput(NameOf(i));
        }
    }
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

std::string CaseName(const testing::TestParamInfo<ConcurrentStop::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + "_Jobs" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Failures, ConcurrentStop,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(1, 2, 4, 8)), CaseName);

// A file listed twice is converted twice, and an earlier output listed as an
// input is read only once it has been written: the outputs are those of a
// run in order, with no output there before either run.
TEST_F(FaultTest, RepeatedAndChainedFilesConvertAsInOrder)
{
    const std::string song = Input("song.mid", WorkedSong());
    const std::string output = MakeOutputPath(song);
    const std::string outputOfOutput = MakeOutputPath(output);
    std::vector<std::string> paths;
    for (int round = 0; round < 6; ++round) {
        paths.push_back(song);
        paths.push_back(output);
    }
    std::vector<std::optional<Bytes>> inOrder;
    for (const std::size_t jobs : {1, 8}) {
        fs::remove(output);
        fs::remove(outputOfOutput);
        EXPECT_EQ(ConvertAll(paths, AtJobs(jobs)).text, kFinishedText) << jobs << " jobs";
        inOrder.push_back(ReadWholeFile(outputOfOutput));
        ExpectOutput("song.mid", ConvertedWorkedSong());
    }
    ASSERT_TRUE(inOrder.front().has_value());
    EXPECT_EQ(inOrder.back(), inOrder.front());
    ExpectInputsUnchanged();
}

}  // namespace
}  // namespace mivo::test
