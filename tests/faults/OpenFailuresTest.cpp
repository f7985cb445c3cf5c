// An input that cannot be opened ends the batch with the text of its cause;
// the files before it stay converted, the ones after it untouched.
#include "FaultFixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class OpenFailure : public FaultTestAtJobs {};

TEST_P(OpenFailure, AMissingFileIsNotFound)
{
    ExpectBatchStopsWith(dir_.Path("missing.mid"), kFileNotFoundText);
}

TEST_P(OpenFailure, AFileInAMissingDirectoryCannotBeOpened)
{
    ExpectBatchStopsWith(dir_.Path("no-such-directory/a.mid"), kCannotOpenText);
}

TEST_P(OpenFailure, ADirectoryNamedLikeAMidiFileCannotBeOpened)
{
    fs::create_directory(dir_.Path("folder.mid"));
    ExpectBatchStopsWith(dir_.Path("folder.mid"), kCannotOpenText);
    EXPECT_TRUE(fs::is_directory(dir_.Path("folder.mid")));
}

TEST_P(OpenFailure, AFifoIsNotAFileAndDoesNotStallTheRun)
{
    ASSERT_EQ(::mkfifo(dir_.Path("pipe.mid").c_str(), 0600), 0);
    ExpectBatchStopsWith(dir_.Path("pipe.mid"), kCannotOpenText);
}

TEST_P(OpenFailure, AFileLockedByAnotherProcessCannotBeOpened)
{
    const std::string locked = Input("locked.mid", WorkedSong());
    const LockHolder holder(locked);
    ASSERT_TRUE(holder.Holding());
    ExpectBatchStopsWith(locked, kCannotOpenText);
    ExpectNoOutput("locked.mid");
}

INSTANTIATE_TEST_SUITE_P(Run, OpenFailure, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
