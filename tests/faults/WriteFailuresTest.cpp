// Failures in writing an output: it cannot be created, the disk is full, or
// the write goes over the file-size limit. Whatever is in the output's place
// stays as it was: the new bytes go to a temporary beside it, which a failure
// removes; a device written to directly stays.
#include "FaultFixture.h"

#include "files/OutputNaming.h"
#include "run/ConversionRun.h"

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class WriteFailure : public FaultTestAtJobs {
protected:
    // The output path of the input called name in the temporary directory.
    [[nodiscard]] std::string OutputOf(const std::string& name) const { return MakeOutputPath(dir_.Path(name)); }
};

TEST_P(WriteFailure, AnOutputNameTakenByADirectoryCannotBeCreated)
{
    const std::string input = Input("taken.mid", WorkedSong());
    fs::create_directory(OutputOf("taken.mid"));
    Input(fs::path(OutputOf("taken.mid")).filename() / "keep.mid", WorkedSong());
    ExpectBatchStopsWith(input, kCannotCreateText);
    EXPECT_TRUE(fs::is_directory(OutputOf("taken.mid")));
}

TEST_P(WriteFailure, AnOutputLockedByAnotherProcessIsNotCreatedNorTruncated)
{
    const std::string input = Input("busy.mid", WorkedSong());
    const std::string output = Input(fs::path(OutputOf("busy.mid")).filename(), Filler(5000, 'o'));
    const LockHolder holder(output);
    ASSERT_TRUE(holder.Holding());
    ExpectBatchStopsWith(input, kCannotCreateText);
}

TEST_P(WriteFailure, AnOutputLinkedIntoAMissingDirectoryCannotBeCreated)
{
    const std::string input = Input("dangling.mid", WorkedSong());
    fs::create_symlink(dir_.Path("no-such-directory/out.mid"), OutputOf("dangling.mid"));
    ExpectBatchStopsWith(input, kCannotCreateText);
    EXPECT_FALSE(fs::exists(dir_.Path("no-such-directory")));
}

TEST_P(WriteFailure, AFullDiskRaisesTheFileExceptionWithTheOutputsFullPath)
{
    const std::string input = Input("full.mid", WorkedSong());
    fs::create_symlink("/dev/full", OutputOf("full.mid"));
    const platform::FileException failure = ExpectBatchFileError(input);
    EXPECT_EQ(failure.Cause(), platform::FileErrorCause::DiskFull);
    EXPECT_EQ(failure.FullPath(), OutputOf("full.mid"));
    EXPECT_EQ(std::string(failure.what()), "Disk full while accessing " + OutputOf("full.mid") + ".");
    EXPECT_TRUE(fs::is_symlink(OutputOf("full.mid")));
}

// The run hands the file error back as a value, with the failing file's
// position.
TEST_P(WriteFailure, TheOutcomeHoldsTheFullDisksErrorAndPosition)
{
    const std::vector<std::string> paths = {Input("first.mid", WorkedSong()), Input("full.mid", WorkedSong()),
                                            Input("last.mid", WorkedSong())};
    fs::create_symlink("/dev/full", OutputOf("full.mid"));
    const RunOutcome outcome = Run(paths);
    ASSERT_TRUE(outcome.fileError);
    EXPECT_EQ(outcome.failedIndex, 1u);
    EXPECT_EQ(outcome.text, "Disk full while accessing " + OutputOf("full.mid") + ".");
    EXPECT_EQ(outcome.fileError->Cause(), platform::FileErrorCause::DiskFull);
    ExpectOutput("first.mid", ConvertedWorkedSong());
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
}

// What lies in the output's place before the run: nothing, an old output
// shorter than the limit, or one longer than the new output.
enum class OldOutput { None, Shorter, Longer };

// With and without an old output in the way, at each job count: either way
// the name holds what it held before, and no temporary is left.
class WriteOverTheFileSizeLimit : public FaultTest,
                                  public testing::WithParamInterface<std::tuple<std::size_t, OldOutput>> {
protected:
    void SetUp() override
    {
        FaultTest::SetUp();
        jobs_ = std::get<0>(GetParam());
    }

    [[nodiscard]] std::string OutputOf(const std::string& name) const { return MakeOutputPath(dir_.Path(name)); }
};

TEST_P(WriteOverTheFileSizeLimit, FailsAndKeepsTheOldOutput)
{
    constexpr rlim_t kLimit = 8192;
    const std::string first = Input("first.mid", WorkedSong());
    const Bytes bigBytes = TextOnlyInput(3 * kLimit);
    const std::string big = Input("big.mid", bigBytes);
    const std::string last = Input("last.mid", WorkedSong());
    const OldOutput old = std::get<1>(GetParam());
    const std::size_t oldBytes = old == OldOutput::Shorter ? 5000 : 2 * bigBytes.size();
    if (old != OldOutput::None) {
        dir_.Write(fs::path(OutputOf("big.mid")).filename().string(), Filler(oldBytes, 'o'));
    }
    const ProcessResult result = RunConverter({first, big, last}, {{RLIMIT_FSIZE, kLimit}});
    // The program ends normally (the limit's signal is ignored) and reports
    // the write as a full disk, naming the input it stopped at and the output.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "mivo-convert: " + big + ": Disk full while accessing " + OutputOf("big.mid") + ".\n");
    ExpectOutput("first.mid", ConvertedWorkedSong());
    if (old == OldOutput::None) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(OutputOf("big.mid")))) << "a cut output was left behind";
    } else {
        EXPECT_EQ(ReadWholeFile(OutputOf("big.mid")), Filler(oldBytes, 'o')) << "the old output was not kept";
    }
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

std::string JobsAndOldOutputName(const testing::TestParamInfo<std::tuple<std::size_t, OldOutput>>& info)
{
    static constexpr const char* kOld[] = {"WithNoOldOutput", "OverAShorterOldOutput", "OverALongerOldOutput"};
    return "Jobs" + std::to_string(std::get<0>(info.param)) + kOld[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Run, WriteOverTheFileSizeLimit,
                         testing::Combine(testing::ValuesIn(kJobCounts),
                                          testing::Values(OldOutput::None, OldOutput::Shorter, OldOutput::Longer)),
                         JobsAndOldOutputName);

// An output name that links to a regular file elsewhere replaces that file in
// its own folder; a failed write leaves it, and the link, as they were.
TEST_P(WriteFailure, AFailedWriteThroughALinkKeepsTheFileLinkedTo)
{
    constexpr rlim_t kLimit = 8192;
    const std::string big = Input("big.mid", TextOnlyInput(3 * kLimit));
    fs::create_directory(dir_.Path("elsewhere"));
    const std::string target = dir_.Write("elsewhere/target.mid", Filler(100, 't'));
    fs::create_symlink(target, OutputOf("big.mid"));
    const ProcessResult result = RunConverter({big}, {{RLIMIT_FSIZE, kLimit}});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "mivo-convert: " + big + ": Disk full while accessing " + OutputOf("big.mid") + ".\n");
    EXPECT_EQ(ReadWholeFile(target), Filler(100, 't'));
    EXPECT_TRUE(fs::is_symlink(OutputOf("big.mid")));
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

INSTANTIATE_TEST_SUITE_P(Run, WriteFailure, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
