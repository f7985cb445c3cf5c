#include "ChildProcess.h"

#include "TempDirectory.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace mivo::test {

namespace {

// This process's environment with the extra entries in front; an extra entry
// replaces an inherited one of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra)
{
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> entries = extra;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view inherited(*entry);
        const auto sameName = [&](const std::string& e) { return nameOf(e) == nameOf(inherited); };
        if (std::none_of(extra.begin(), extra.end(), sameName)) {
            entries.emplace_back(inherited);
        }
    }
    return entries;
}

// Pointers into strings for execve, ended by a null pointer.
std::vector<char*> NullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: only system calls, no allocation.
[[noreturn]] void BecomeProgram(char* const argv[], char* const envp[], const ChildSetup& setup,
                                const char* outPath, const char* errPath)
{
    const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        ::_exit(127);
    }
    // Only the standard descriptors go to the program, as a shell gives them:
    // a limit on descriptors then counts from 3.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    if (!setup.workingDirectory.empty() && ::chdir(setup.workingDirectory.c_str()) != 0) {
        ::_exit(127);
    }
    for (const ChildLimit& limit : setup.limits) {
        const rlimit value{limit.bytes, limit.bytes};
        if (::setrlimit(limit.resource, &value) != 0) {
            ::_exit(126);
        }
    }
    ::execve(argv[0], argv, envp);
    ::_exit(125);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup)
{
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = ChildEnvironment(setup.environment);
    const std::vector<char*> argv = NullTerminated(argStrings);
    const std::vector<char*> envp = NullTerminated(envStrings);

    // The output goes to files, so that however much there is, the child
    // never blocks on a full pipe.
    const TempDirectory capture;
    const std::string outPath = capture.Path("out");
    const std::string errPath = capture.Path("err");
    const pid_t child = ::fork();
    if (child == 0) {
        BecomeProgram(argv.data(), envp.data(), setup, outPath.c_str(), errPath.c_str());
    }
    ProcessResult result;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run " << program;
        return result;
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = AsString(ReadWholeFile(outPath).value_or(Bytes{}));
    result.err = AsString(ReadWholeFile(errPath).value_or(Bytes{}));
    return result;
}

}  // namespace mivo::test
