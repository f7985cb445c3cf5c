#include "FaultFixture.h"

#include "ConversionRun.h"
#include "DroppedFileList.h"
#include "FileTransfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mivo::test {

namespace fs = std::filesystem;

Bytes WorkedInput()
{
    return SingleTrack({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3E, 0x50, 0x10, 0x80, 0x3C, 0x40, 0x00, 0x3E, 0x20,
                        0x00, 0xFF, 0x2F, 0x00});
}

Bytes WorkedOutput()
{
    return SingleTrack({0x00, 0x90, 0x3C, 0x7F, 0x10, 0x3E, 0x51, 0x10, 0x80, 0x3C, 0x7F, 0x00, 0x3E, 0x20,
                        0x00, 0xFF, 0x2F, 0x00});
}

Bytes TextOnlyInput(std::size_t bytes)
{
    // Text meta events of 100 bytes each (FF 01 64 ...), then end of track.
    Bytes events;
    while (events.size() + 104 + 4 <= bytes) {
        Append(events, {0x00, 0xFF, 0x01, 100});
        Append(events, Filler(100, 't'));
    }
    Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(events);
}

std::optional<Bytes> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FaultTest::TearDown()
{
    // A failing test must not leave blocks behind for the next one.
    PoolBuffer(0);
}

std::string FaultTest::Input(const std::string& name, const Bytes& bytes)
{
    const std::string path = dir.Write(name, bytes);
    remembered_[path] = bytes;
    return path;
}

void FaultTest::Remember(const std::string& path)
{
    const auto bytes = ReadFile(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    remembered_[path] = *bytes;
}

RunOutcome FaultTest::Run(const std::vector<std::string>& paths)
{
    const DropOutcome dropped = ReplaceDroppedFiles(paths.size(), [&](std::size_t i) { return paths[i]; });
    EXPECT_EQ(dropped, DropOutcome::Accepted);
    RunOutcome outcome;
    try {
        outcome.text = ConvertAll();
    } catch (const platform::FileException& failure) {
        outcome.failure = failure;
    }
    return outcome;
}

void FaultTest::ExpectBatchStopsWith(const std::string& failing, std::string_view text)
{
    const std::string first = Input("first.mid", WorkedInput());
    const std::string last = Input("last.mid", WorkedInput());
    const RunOutcome outcome = Run({first, failing, last});
    EXPECT_FALSE(outcome.failure.has_value()) << outcome.failure->what();
    EXPECT_EQ(outcome.text, text);
    ExpectOutput("first.mid", WorkedOutput());
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
    ExpectRunEndedCleanly();
}

platform::FileException FaultTest::ExpectBatchThrows(const std::string& failing)
{
    const std::string first = Input("first.mid", WorkedInput());
    const std::string last = Input("last.mid", WorkedInput());
    const RunOutcome outcome = Run({first, failing, last});
    EXPECT_TRUE(outcome.failure.has_value()) << "the run returned " << outcome.text;
    ExpectOutput("first.mid", WorkedOutput());
    ExpectNoOutput("last.mid");
    ExpectInputsUnchanged();
    ExpectRunEndedCleanly();
    return outcome.failure.value_or(platform::FileException(platform::FileErrorCause::None, ""));
}

void FaultTest::ExpectInputsUnchanged() const
{
    for (const auto& [path, bytes] : remembered_) {
        EXPECT_EQ(ReadFile(path), bytes) << path << " changed";
    }
}

void FaultTest::ExpectRunEndedCleanly()
{
    EXPECT_EQ(PoolBlockCount(), 0u);
    EXPECT_FALSE(droppedFileList.ConversionBusy);
}

void FaultTest::ExpectOutput(const std::string& inputName, const Bytes& expected) const
{
    EXPECT_EQ(ReadFile(MakeOutputPath(dir.Path(inputName))), expected) << "output of " << inputName;
}

void FaultTest::ExpectNoOutput(const std::string& inputName) const
{
    const std::string output = MakeOutputPath(dir.Path(inputName));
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
        const char locked = descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &locked, 1);
        char ignored = 0;
        ::close(release[1]);
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char locked = 'n';
    holding_ = child_ > 0 && ::read(ready[0], &locked, 1) == 1 && locked == 'y';
    ::close(ready[0]);
    if (!holding_) {
        ADD_FAILURE() << "the child process could not lock " << path;
    }
}

LockHolder::~LockHolder()
{
    if (release_ >= 0) {
        ::close(release_);
    }
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
}

namespace {

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProcessResult RunConverter(const std::vector<std::string>& paths, const std::vector<ChildLimit>& limits,
                           const std::vector<std::string>& environment)
{
    // The extra entries replace any of the same name: the first one counts.
    std::vector<std::string> envStrings = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current(*entry);
        const auto sameName = [&](const std::string& extra) {
            return extra.substr(0, extra.find('=') + 1) == current.substr(0, current.find('=') + 1);
        };
        if (std::none_of(environment.begin(), environment.end(), sameName)) {
            envStrings.emplace_back(current);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::string program = MIVO_CONVERT_PATH;
    std::vector<std::string> args = paths;
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // Output goes to files, so that a large output cannot block the child.
    const TempDirectory capture;
    const std::string outPath = capture.Path("out");
    const std::string errPath = capture.Path("err");
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        for (const ChildLimit& limit : limits) {
            const rlimit value{limit.bytes, limit.bytes};
            if (::setrlimit(limit.resource, &value) != 0) {
                ::_exit(126);
            }
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(125);
    }
    ProcessResult result;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run " << program;
        return result;
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    return result;
}

}  // namespace mivo::test
