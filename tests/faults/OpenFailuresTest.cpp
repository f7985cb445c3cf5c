// An input that cannot be opened ends the batch with the text of its cause;
// the files before it stay converted, the ones after it untouched.
#include "FaultFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class OpenFailure : public FaultTest {
protected:
    void TearDown() override
    {
        fs::current_path(startDirectory_);
        FaultTest::TearDown();
    }

    // A name in the temporary directory chosen so that its path has exactly
    // bytes bytes and ends in ".mid".
    [[nodiscard]] std::string PathOfLength(std::size_t bytes) const
    {
        const std::size_t rootBytes = dir_.Path("").size();
        EXPECT_GT(bytes, rootBytes + 4);
        return dir_.Path(std::string(bytes - rootBytes - 4, 'p') + ".mid");
    }

private:
    fs::path startDirectory_ = fs::current_path();
};

TEST_F(OpenFailure, AMissingFileIsNotFound)
{
    ExpectBatchStopsWith(dir_.Path("missing.mid"), kFileNotFoundText);
}

TEST_F(OpenFailure, AFileInAMissingDirectoryCannotBeOpened)
{
    ExpectBatchStopsWith(dir_.Path("no-such-directory/a.mid"), kCannotOpenText);
}

TEST_F(OpenFailure, APathOf260BytesIsRefusedAndOneOf259Opens)
{
    const std::string longest = PathOfLength(kMaxPathBytes - 1);
    const std::string tooLong = PathOfLength(kMaxPathBytes);
    Input(fs::path(tooLong).filename(), WorkedSong());
    ExpectBatchStopsWith(tooLong, kCannotOpenText);
    // One byte shorter opens; only its output name is then too long.
    Input(fs::path(longest).filename(), WorkedSong());
    ExpectBatchStopsWith(longest, kCannotCreateText);
}

TEST_F(OpenFailure, AShortRelativePathWhoseFullFormIsTooLongIsRefused)
{
    // The working directory's path leaves exactly 260 bytes for "/a.mid".
    const std::size_t rootBytes = dir_.Path("").size();
    const std::string deep = dir_.Path(std::string(kMaxPathBytes - rootBytes - 6, 'd'));
    fs::create_directory(deep);
    fs::current_path(deep);
    Input(fs::path(deep).filename() / "a.mid", WorkedSong());
    ASSERT_EQ(fs::absolute("a.mid").string().size(), kMaxPathBytes);
    ExpectBatchStopsWith("a.mid", kCannotOpenText);
}

TEST_F(OpenFailure, ADirectoryNamedLikeAMidiFileCannotBeOpened)
{
    fs::create_directory(dir_.Path("folder.mid"));
    ExpectBatchStopsWith(dir_.Path("folder.mid"), kCannotOpenText);
    EXPECT_TRUE(fs::is_directory(dir_.Path("folder.mid")));
}

TEST_F(OpenFailure, AFifoIsNotAFileAndDoesNotStallTheRun)
{
    ASSERT_EQ(::mkfifo(dir_.Path("pipe.mid").c_str(), 0600), 0);
    ExpectBatchStopsWith(dir_.Path("pipe.mid"), kCannotOpenText);
}

TEST_F(OpenFailure, AFileLockedByAnotherProcessCannotBeOpened)
{
    const std::string locked = Input("locked.mid", WorkedSong());
    const LockHolder holder(locked);
    ASSERT_TRUE(holder.Holding());
    ExpectBatchStopsWith(locked, kCannotOpenText);
    ExpectNoOutput("locked.mid");
}

}  // namespace
}  // namespace mivo::test
