// Failures in writing an output: it cannot be created, the disk is full, or
// the write goes over the file-size limit. Whatever is in the output's place
// is not damaged by a create failure; a write failure leaves what it wrote.
#include "FaultFixture.h"

#include "ConversionRun.h"
#include "OutputNaming.h"

#include <filesystem>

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
    const platform::FileException failure = ExpectBatchThrows(input);
    EXPECT_EQ(failure.Cause(), platform::FileErrorCause::DiskFull);
    EXPECT_EQ(failure.FullPath(), OutputOf("full.mid"));
    EXPECT_EQ(std::string(failure.what()), "Disk full while accessing " + OutputOf("full.mid") + ".");
    EXPECT_TRUE(fs::is_symlink(OutputOf("full.mid")));
}

TEST_P(WriteFailure, AWriteOverTheFileSizeLimitFailsAndLeavesThePartWritten)
{
    constexpr rlim_t kLimit = 8192;
    const std::string first = Input("first.mid", WorkedSong());
    const Bytes bigBytes = TextOnlyInput(3 * kLimit);
    const std::string big = Input("big.mid", bigBytes);
    const std::string last = Input("last.mid", WorkedSong());
    const ProcessResult result = RunConverter({first, big, last}, {{RLIMIT_FSIZE, kLimit}});
    // The program ends normally (the limit's signal is ignored) and reports
    // the write as a full disk, naming the input it stopped at and the output.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "mivo-convert: " + big + ": Disk full while accessing " + OutputOf("big.mid") + ".\n");
    ExpectOutput("first.mid", ConvertedWorkedSong());
    // The file holds no loudness data, so its output is its own bytes, cut at
    // the limit.
    ExpectOutput("big.mid", Bytes(bigBytes.begin(), bigBytes.begin() + kLimit));
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Run, WriteFailure, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
