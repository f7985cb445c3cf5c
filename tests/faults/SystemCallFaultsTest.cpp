// Failures that Linux does not produce on demand for an ordinary file: a
// status query or a close that the system refuses. This test program (and
// only this one) puts its own fstat and close in front of the C library's;
// they fail once, for one file, when a test arms them, and otherwise pass
// every call on. The engine's code runs unchanged.
#include "FaultFixture.h"

#include "TextsAndLimits.h"
#include "files/OutputNaming.h"
#include "run/ConversionRun.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

enum class Call { None, Fstat, Close };

// The armed fault: the call, the file, and how many matching calls pass first.
struct Fault {
    Call call = Call::None;
    std::string path;
    int passFirst = 0;
    // Or any temporary of an output in the folder path: a named one, or an
    // unnamed one, which the system shows as "#inode (deleted)" (also once it
    // is linked).
    bool temporaryInFolder = false;
};

Fault fault;

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::string PathOfDescriptor(int descriptor)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t bytes = ::readlink(link.c_str(), target, sizeof target);
    return bytes > 0 ? std::string(target, static_cast<std::size_t>(bytes)) : std::string();
}

// The run's workers make these calls from several threads at once.
std::mutex faultMutex;

bool Matches(const std::string& path)
{
    if (!fault.temporaryInFolder) {
        return path == fault.path;
    }
    const std::string name = path.substr(std::min(path.size(), fault.path.size() + 1));
    // An old file swapped out under a temporary's name and removed shows as
    // ".Mivo_... (deleted)": its close is not the temporary's.
    const bool removed = name.ends_with(" (deleted)");
    return path.starts_with(fault.path + "/") &&
           ((name.starts_with(mivo::kTemporaryPrefix) && !removed) || (name.starts_with("#") && removed));
}

// True when this call is the one to fail; disarms the fault then.
bool FailsNow(Call call, int descriptor)
{
    const std::lock_guard lock(faultMutex);
    if (fault.call != call || !Matches(PathOfDescriptor(descriptor))) {
        return false;
    }
    if (fault.passFirst-- > 0) {
        return false;
    }
    fault.call = Call::None;
    return true;
}

}  // namespace

extern "C" int fstat(int descriptor, struct stat* status)
{
    static const auto next = Next<int (*)(int, struct stat*)>("fstat");
    if (FailsNow(Call::Fstat, descriptor)) {
        errno = EIO;
        return -1;
    }
    return next(descriptor, status);
}

extern "C" int close(int descriptor)
{
    static const auto next = Next<int (*)(int)>("close");
    if (FailsNow(Call::Close, descriptor)) {
        // As on a failing network file system: the descriptor is gone all the same.
        next(descriptor);
        errno = EIO;
        return -1;
    }
    return next(descriptor);
}

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class SystemCallFault : public FaultTestAtJobs {
protected:
    void TearDown() override
    {
        EXPECT_EQ(fault.call, Call::None) << "the armed fault was never met";
        fault = {};
        FaultTestAtJobs::TearDown();
    }

    static void Arm(Call call, const std::string& path, int passFirst = 0)
    {
        fault = {call, fs::weakly_canonical(path).string(), passFirst, false};
    }
    // The close of the passFirst+1-th temporary an output in the folder of
    // input is written to (outputs are put in place in list order).
    static void ArmTemporaryIn(const std::string& input, int passFirst)
    {
        fault = {Call::Close, fs::weakly_canonical(fs::path(input).parent_path()).string(), passFirst, true};
    }
};

TEST_P(SystemCallFault, AFailingStatusQueryOfTheInputMeansItCannotBeOpened)
{
    // The open asks once, both whether it is a file and how long it is.
    const std::string input = Input("measure.mid", WorkedSong());
    Arm(Call::Fstat, input);
    ExpectBatchStopsWith(input, kCannotOpenText);
    ExpectNoOutput("measure.mid");
}

TEST_P(SystemCallFault, AFailingCloseOfTheInputRaisesTheFileException)
{
    const std::string input = Input("close-in.mid", WorkedSong());
    Arm(Call::Close, input);
    const platform::FileException failure = ExpectBatchThrows(input);
    EXPECT_EQ(failure.Cause(), platform::FileErrorCause::HardIO);
    EXPECT_EQ(failure.FullPath(), input);
    EXPECT_EQ(std::string(failure.what()), "A hardware I/O error was reported while accessing " + input + ".");
    ExpectNoOutput("close-in.mid");
}

// A close that fails may have lost what was written: the new output is not
// put in place, and an old one stays as it was.
TEST_P(SystemCallFault, AFailingCloseOfTheOutputRaisesTheFileExceptionAndKeepsTheOldOne)
{
    for (const bool oldOutput : {false, true}) {
        const std::string input = Input(oldOutput ? "close-old.mid" : "close-out.mid", WorkedSong());
        const std::string output = MakeOutputPath(input);
        if (oldOutput) {
            dir_.Write(fs::path(output).filename().string(), Filler(300, 'o'));
        }
        ArmTemporaryIn(input, 1);  // the batch's first file is written before it
        const platform::FileException failure = ExpectBatchThrows(input);
        EXPECT_EQ(failure.Cause(), platform::FileErrorCause::HardIO);
        EXPECT_EQ(failure.FullPath(), output);
        if (oldOutput) {
            EXPECT_EQ(ReadWholeFile(output), Filler(300, 'o'));
        } else {
            ExpectNoOutput("close-out.mid");
        }
        ExpectNoTemporaries();
    }
}

INSTANTIATE_TEST_SUITE_P(Run, SystemCallFault, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
