// Failures after the input was opened: no memory for it, a read that brings
// fewer bytes than the file's length promised, and a read the system refuses.
#include "FaultFixture.h"

#include "files/FileTransfer.h"
#include "run/ConversionRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class ReadFailure : public FaultTestAtJobs {};

// A file of the given length that holds no data blocks.
std::string WriteSparse(const TempDirectory& dir, const std::string& name, off_t bytes)
{
    const std::string path = dir.Path(name);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(::ftruncate(descriptor, bytes), 0);
    ::close(descriptor);
    return path;
}

struct FileState {
    off_t size;
    blkcnt_t blocks;
    timespec modified;
};

FileState StateOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return {status.st_size, status.st_blocks, status.st_mtim};
}

// A large sparse input is not compared byte by byte: it must keep its size,
// its (absent) data blocks and its modification time.
void ExpectSparseUntouched(const std::string& path, const FileState& before)
{
    const FileState after = StateOf(path);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
}

TEST_P(ReadFailure, NoMemoryForAFileLargerThanABufferCanHold)
{
    const std::string huge = WriteSparse(dir_, "huge.mid", static_cast<off_t>(kMaxFileSize) + 1);
    const FileState before = StateOf(huge);
    ExpectBatchStopsWith(huge, kNoMemoryText);
    ExpectSparseUntouched(huge, before);
}

TEST_P(ReadFailure, NoMemoryWhenTheAddressSpaceIsExhausted)
{
    // 1.5 GB of holes: within the file-size limit, beyond what the child may map.
    const std::string first = Input("first.mid", WorkedSong());
    const std::string huge = WriteSparse(dir_, "huge.mid", off_t{1536} << 20);
    const std::string last = Input("last.mid", WorkedSong());
    const FileState before = StateOf(huge);
    // AddressSanitizer reserves terabytes of shadow memory, so a limit on the
    // address space would stop it from starting; its allocator is told to
    // fail large requests instead.
    const std::vector<ChildLimit> limits = kAddressSanitizerBuild || kThreadSanitizerBuild
                                               ? std::vector<ChildLimit>{}
                                               : std::vector<ChildLimit>{{RLIMIT_AS, rlim_t{768} << 20}};
    const ProcessResult result =
        RunConverter({first, huge, last}, limits,
                     {"ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=768:detect_leaks=0",
                      "TSAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=768"});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.out, std::string(kNoMemoryText) + "\n");
    ExpectOutput("first.mid", ConvertedWorkedSong());
    ExpectNoOutput("huge.mid");
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
    ExpectSparseUntouched(huge, before);
}

// A system file that announces more bytes than it holds, or that cannot be
// read at all: /sys on Linux has both. Nothing else fakes them.
constexpr const char* kShortSystemFile = "/sys/devices/system/cpu/online";
constexpr const char* kUnreadableSystemFile = "/sys/class/net/lo/speed";

// The run locks each input exclusively, as any other process may, so a
// test's twin at the other job count, started at once by ctest, would find
// the one system file locked and see an open failure. Each test holds this
// turn (a lock on a file of the tests' own) while it reads the system file.
class SystemFileTurn {
public:
    SystemFileTurn()
        : descriptor_(::open(TurnPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_GE(descriptor_, 0) << TurnPath();
        EXPECT_EQ(::flock(descriptor_, LOCK_EX), 0);
    }
    ~SystemFileTurn() { ::close(descriptor_); }
    SystemFileTurn(const SystemFileTurn&) = delete;
    SystemFileTurn& operator=(const SystemFileTurn&) = delete;

private:
    static std::string TurnPath()
    {
        return (fs::temp_directory_path() / ("mivo-tests-system-files-" + std::to_string(::getuid()))).string();
    }
    int descriptor_;
};

bool ReadsShort(const char* path)
{
    struct stat status {};
    const auto bytes = ReadWholeFile(path);
    return ::stat(path, &status) == 0 && bytes && static_cast<off_t>(bytes->size()) < status.st_size;
}

int ReadError(const char* path)
{
    const int descriptor = ::open(path, O_RDONLY);
    if (descriptor < 0) {
        return 0;
    }
    char byte = 0;
    const int error = ::read(descriptor, &byte, 1) < 0 ? errno : 0;
    ::close(descriptor);
    return error;
}

TEST_P(ReadFailure, AReadThatBringsFewerBytesThanTheLengthIsAReadError)
{
    const SystemFileTurn turn;
    if (!ReadsShort(kShortSystemFile)) {
        GTEST_SKIP() << kShortSystemFile << " does not read short on this system";
    }
    const std::string input = dir_.Path("short.mid");
    fs::create_symlink(kShortSystemFile, input);
    Remember(input);
    ExpectBatchStopsWith(input, kReadErrorText);
    ExpectNoOutput("short.mid");
}

TEST_P(ReadFailure, AReadTheSystemRefusesRaisesTheFileException)
{
    const SystemFileTurn turn;
    const int error = ReadError(kUnreadableSystemFile);
    if (error == 0) {
        GTEST_SKIP() << kUnreadableSystemFile << " can be read on this system";
    }
    const std::string input = dir_.Path("unreadable.mid");
    fs::create_symlink(kUnreadableSystemFile, input);
    // The file class has no cause of its own for what the system says here
    // (EINVAL: the loopback device has no speed): an unknown error.
    const platform::FileException failure = ExpectBatchFileError(input);
    EXPECT_EQ(failure.Cause(), platform::FileErrorCause::Generic) << "errno " << error;
    EXPECT_EQ(failure.FullPath(), input);
    EXPECT_EQ(std::string(failure.what()), "An unknown error occurred while accessing " + input + ".");
    ExpectNoOutput("unreadable.mid");
}

INSTANTIATE_TEST_SUITE_P(Run, ReadFailure, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
