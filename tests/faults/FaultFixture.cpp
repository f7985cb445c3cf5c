/*
 * Builds the inputs and checks shared by the fault tests. A test registers its files through Input
 * or Remember, which keep their bytes in a map, then runs the converter in this process or as a
 * child. The batch checks put a good file on each side of the failing one, run all three, and
 * compare outputs and remembered inputs with what is on disk. Inputs must therefore be registered
 * before the run, or the later comparison passes over them. LockHolder is separate: it forks a
 * child that keeps a file locked for the holder's lifetime.
 */
#include "FaultFixture.h"

#include "TextsAndLimits.h"
#include "files/OutputNaming.h"
#include "run/ConversionRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace mivo::test {

namespace fs = std::filesystem;

Bytes TextOnlyInput(std::size_t bytes)
{
    // Text meta events of 100 bytes each (FF 01 64 ...), then end of track.
    Bytes events;
    // One event takes 104 bytes, and 4 are kept for the end of track. For 300 bytes, two events
    // fit (104 + 108 = 212), a third does not (208 + 108 = 316), so the events end at 212. Below
    // 108 there is just the end of track.
    while (events.size() + 104 + 4 <= bytes) {
        Append(events, {0x00, 0xFF, 0x01, 100});
        Append(events, Filler(100, 't'));
    }
    Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(events);
}

std::string FaultTest::Input(const std::string& name, const Bytes& bytes)
{
    const std::string path = dir_.Write(name, bytes);
    remembered_[path] = bytes;
    return path;
}

void FaultTest::Remember(const std::string& path)
{
    const auto bytes = ReadWholeFile(path);
    // A failed assertion returns from here, so an unreadable file is never dereferenced or
    // remembered.
    ASSERT_TRUE(bytes.has_value()) << path;
    remembered_[path] = *bytes;
}

RunOutcome FaultTest::Run(const std::vector<std::string>& paths)
{
    return ConvertAll(paths, AtJobs(jobs_));
}

void FaultTest::ExpectBatchStopsWith(const std::string& failing, std::string_view text)
{
    const std::string first = Input("first.mid", WorkedSong());
    const std::string last = Input("last.mid", WorkedSong());
    const RunOutcome outcome = Run({first, failing, last});
    // The message is evaluated only when the expectation fails, which is when fileError holds a
    // value.
    EXPECT_FALSE(outcome.fileError.has_value()) << outcome.fileError->what();
    EXPECT_EQ(outcome.text, text);
    ExpectOutput("first.mid", ConvertedWorkedSong());
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

void FaultTest::ExpectNoTemporaries() const
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path(""), error)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(kTemporaryPrefix)) << entry.path();
    }
}

platform::FileException FaultTest::ExpectBatchFileError(const std::string& failing)
{
    const std::string first = Input("first.mid", WorkedSong());
    const std::string last = Input("last.mid", WorkedSong());
    const RunOutcome outcome = Run({first, failing, last});
    // ASSERT needs a void function, so this goes on after a failure, and the return below falls
    // back to a placeholder with cause None.
    EXPECT_TRUE(outcome.fileError.has_value()) << "the run returned " << outcome.text;
    ExpectOutput("first.mid", ConvertedWorkedSong());
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
    return outcome.fileError.value_or(platform::FileException(platform::FileErrorCause::None, ""));
}

void FaultTest::ExpectInputsUnchanged() const
{
    for (const auto& [path, bytes] : remembered_) {
        EXPECT_EQ(ReadWholeFile(path), bytes) << path << " changed";
    }
}

void FaultTest::ExpectOutput(const std::string& inputName, const Bytes& expected) const
{
    // A missing output reads as an empty optional, which differs from any expected bytes, even
    // none.
    EXPECT_EQ(ReadWholeFile(MakeOutputPath(dir_.Path(inputName))), expected) << "output of " << inputName;
}

void FaultTest::ExpectNoOutput(const std::string& inputName) const
{
    const std::string output = MakeOutputPath(dir_.Path(inputName));
    // symlink_status looks at the name itself, so a dangling link counts as an output too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(output))) << output << " was written";
}

LockHolder::LockHolder(const std::string& path)
{
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
        ADD_FAILURE() << "pipe: " << errno;
        return;
    }
    child_ = ::fork();
    if (child_ == 0) {
        // Only system calls here: open, lock, report, wait for the release.
        const int descriptor = ::open(path.c_str(), O_RDWR);
        // Without LOCK_NB, flock waits for the lock, and the constructor waits with it.
        const char locked = descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &locked, 1);
        char ignored = 0;
        ::close(release[1]);
        // The read returns 0 once no write end is open. The child closes its inherited copy first,
        // or it would wait on itself forever.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char locked = 'n';
    // With the parent's write end closed, a child that dies early gives a read of 0 instead of a
    // hang.
    holding_ = child_ > 0 && ::read(ready[0], &locked, 1) == 1 && locked == 'y';
    ::close(ready[0]);
    if (!holding_) {
        ADD_FAILURE() << "the child process could not lock " << path;
    }
}

LockHolder::~LockHolder()
{
    // Closing comes before waiting: the child exits only after it, and the reverse order would
    // deadlock. Once waitpid returns, the lock is gone.
    if (release_ >= 0) {
        ::close(release_);
    }
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
}

ProcessResult FaultTest::RunConverter(const std::vector<std::string>& paths, const std::vector<ChildLimit>& limits,
                                      const std::vector<std::string>& environment) const
{
    std::vector<std::string> arguments = {"-j", std::to_string(jobs_)};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    return RunProcess(MIVO_CONVERT_PATH, arguments,
                      {.workingDirectory = {}, .limits = limits, .environment = environment});
}

std::uint64_t BytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

}  // namespace mivo::test
