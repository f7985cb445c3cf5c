// An input that cannot be opened ends the batch with the text of its cause;
// the files before it stay converted, the ones after it untouched.
#include "FaultFixture.h"
#include "platform/PathRules.h"

#include <sys/stat.h>

#include <filesystem>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class OpenFailure : public FaultTestAtJobs {
protected:
    void TearDown() override
    {
        fs::current_path(startDirectory_);
        FaultTestAtJobs::TearDown();
    }

    // A file name in the temporary directory, below folders made for it,
    // chosen so that its path has exactly bytes bytes and ends in ".mid"; no
    // name is longer than 200 bytes, so only the whole path meets a limit.
    [[nodiscard]] std::string NameOfPathLength(std::size_t bytes) const
    {
        const std::size_t rootBytes = dir_.Path("").size();
        EXPECT_GT(bytes, rootBytes + 4);
        std::string name;
        while (bytes - rootBytes - name.size() > 205) {
            name += std::string(200, 'f') + "/";
        }
        name += std::string(bytes - rootBytes - name.size() - 4, 'p') + ".mid";
        fs::create_directories(fs::path(dir_.Path(name)).parent_path());
        return name;
    }

    // Writes the file of a path that may be too long for the system to
    // create as it stands: from inside its folder.
    void WriteFromItsFolder(const std::string& name, const Bytes& bytes) const
    {
        const fs::path path = dir_.Path(name);
        const fs::path previous = fs::current_path();
        fs::current_path(path.parent_path());
        TempDirectory::WriteAt(path.filename().string(), bytes);
        fs::current_path(previous);
    }

private:
    fs::path startDirectory_ = fs::current_path();
};

TEST_P(OpenFailure, AMissingFileIsNotFound)
{
    ExpectBatchStopsWith(dir_.Path("missing.mid"), kFileNotFoundText);
}

TEST_P(OpenFailure, AFileInAMissingDirectoryCannotBeOpened)
{
    ExpectBatchStopsWith(dir_.Path("no-such-directory/a.mid"), kCannotOpenText);
}

TEST_P(OpenFailure, APathAsLongAsTheSystemLimitIsRefusedAndOneByteShorterOpens)
{
    const std::string tooLong = NameOfPathLength(kMaxPathBytes);
    WriteFromItsFolder(tooLong, WorkedSong());
    ExpectBatchStopsWith(dir_.Path(tooLong), kCannotOpenText);
    // One byte shorter opens; only its output name is then too long.
    const std::string longest = NameOfPathLength(kMaxPathBytes - 1);
    Input(longest, WorkedSong());
    ExpectBatchStopsWith(dir_.Path(longest), kCannotCreateText);
}

TEST_P(OpenFailure, AJapanesePathOfMoreThan260BytesConverts)
{
    // 108 characters: the temporary directory's ASCII, then 3 bytes each in
    // UTF-8, then ".mid".
    std::string name;
    for (std::size_t characters = dir_.Path("").size() + 4; characters < 108; ++characters) {
        name += "曲";
    }
    name += ".mid";
    ASSERT_GT(dir_.Path(name).size(), 260u);
    const RunOutcome outcome = Run({Input(name, WorkedSong())});
    EXPECT_EQ(outcome.text, kFinishedText);
    ExpectOutput(name, ConvertedWorkedSong());
}

TEST_P(OpenFailure, AShortRelativePathWhoseFullFormIsTooLongIsRefused)
{
    // A folder whose path leaves exactly the limit's bytes for "/a.mid".
    const std::string deep = dir_.Path(NameOfPathLength(kMaxPathBytes - 6));
    fs::create_directory(deep);
    fs::current_path(deep);
    TempDirectory::WriteAt("a.mid", WorkedSong());
    ASSERT_EQ(fs::absolute("a.mid").string().size(), kMaxPathBytes);
    ExpectBatchStopsWith("a.mid", kCannotOpenText);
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
