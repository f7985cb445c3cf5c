// mivo-convert run as a separate process, as scripts run it: its arguments,
// its standard output and error, its exit status and the files it leaves.
#include "MidiBytes.h"
#include "TempDirectory.h"
#include "TextsAndLimits.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivo::test::Bytes;

constexpr const char* kProgram = MIVO_CONVERT_PATH;

struct ProcessResult {
    int exitStatus = -1;  // the negated signal number when a signal ended it
    std::string out;
    std::string err;
};

// Runs the program with args in the working directory cwd, standard input
// empty, and collects both output streams whole.
ProcessResult RunProgram(const std::vector<std::string>& args, const fs::path& cwd)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kProgram));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe: " << errno;
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (chdir(cwd.c_str()) != 0 || dup2(nothing, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) {
            _exit(127);
        }
        for (const int fd : {nothing, outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            close(fd);
        }
        execv(kProgram, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    // Both streams at once, so that neither pipe can fill up and stall the child.
    std::array<pollfd, 2> streams = {{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> into = {&result.out, &result.err};
    for (int openStreams = 2; openStreams > 0;) {
        if (poll(streams.data(), streams.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(streams[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                into[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --openStreams;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

std::string Line(std::string_view text)
{
    return std::string(text) + "\n";
}

std::vector<std::string> Repeated(std::string_view arg, std::size_t count)
{
    return std::vector<std::string>(count, std::string(arg));
}

std::vector<std::string> NamesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A small song: note-on velocity 100 and note-off velocity 64, the loudest of
// their kinds, so that both become 127.
const Bytes kSong = mivo::test::SingleTrack({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
const Bytes kConvertedSong = mivo::test::SingleTrack({0x00, 0x90, 0x3C, 0x7F, 0x60, 0x80, 0x3C, 0x7F, 0x00, 0xFF, 0x2F, 0x00});
const Bytes kFormat2 = mivo::test::Smf(2, {{0x00, 0xFF, 0x2F, 0x00}});

struct CliCase {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;  // placed in the working directory first
    std::vector<std::string> args;
    int exitStatus;
    std::string_view out;                                 // the whole standard output, one line
    std::vector<std::pair<std::string, Bytes>> written;  // the only new files afterwards
};

void PrintTo(const CliCase& cliCase, std::ostream* out)
{
    *out << cliCase.name;
}

const CliCase kCases[] = {
    {"NoArguments", {}, {}, 1, mivo::kNoFilesText, {}},
    {"Version", {}, {"--version"}, 0, "1.0.0.1", {}},
    {"OneFile", {{"song.mid", kSong}}, {"song.mid"}, 0, mivo::kFinishedText, {{"Mivo_song.mid", kConvertedSong}}},
    {"SeveralFiles",
     {{"a.mid", kSong}, {"B.MID", kSong}},
     {"a.mid", "B.MID"},
     0,
     mivo::kFinishedText,
     {{"Mivo_a.mid", kConvertedSong}, {"Mivo_B.mid", kConvertedSong}}},
    {"RefusedFile", {{"two.mid", kFormat2}}, {"two.mid"}, 1, mivo::kUnsupportedFormatText, {}},
    // Converted in argument order, not name order: the run stops at the text
    // file and never reaches c.mid.
    {"StopsAtFirstFailureInArgumentOrder",
     {{"b.mid", kSong}, {"a.txt", kSong}, {"c.mid", kSong}},
     {"b.mid", "a.txt", "c.mid"},
     1,
     mivo::kNotMidiNameText,
     {{"Mivo_b.mid", kConvertedSong}}},
    // As many paths as the list holds: all are taken, the first fails the name test.
    {"MostPathsTheListHolds", {}, Repeated("a", mivo::kMaxDroppedFiles), 1, mivo::kNotMidiNameText, {}},
    {"TooManyPaths", {}, Repeated("a", mivo::kMaxDroppedFiles + 1), 1, mivo::kTooManyFilesText, {}},
};

class MivoConvert : public testing::TestWithParam<CliCase> {
protected:
    mivo::test::TempDirectory dir_;
};

TEST_P(MivoConvert, PrintsTheTextAndLeavesTheFiles)
{
    const CliCase& c = GetParam();
    std::vector<std::string> namesAfter;
    for (const auto& [name, bytes] : c.files) {
        dir_.Write(name, bytes);
        namesAfter.push_back(name);
    }
    const ProcessResult result = RunProgram(c.args, dir_.Path(""));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, Line(c.out));
    EXPECT_EQ(result.err, "");
    for (const auto& [name, bytes] : c.files) {
        EXPECT_EQ(dir_.Read(name), bytes) << name << " was modified";
    }
    for (const auto& [name, bytes] : c.written) {
        EXPECT_EQ(dir_.Read(name), bytes) << name;
        namesAfter.push_back(name);
    }
    std::sort(namesAfter.begin(), namesAfter.end());
    EXPECT_EQ(NamesIn(dir_.Path("")), namesAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, MivoConvert, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

TEST(MivoConvertHelp, ExplainsTheProgramInJapaneseAndEnglishOnOneScreen)
{
    const mivo::test::TempDirectory dir;
    const ProcessResult result = RunProgram({"--help"}, dir.Path(""));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("使い方: mivo-convert"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Usage: mivo-convert"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(mivo::kOutputPrefix), std::string::npos) << "names the outputs";
    EXPECT_LE(std::count(result.out.begin(), result.out.end(), '\n'), 24);
    EXPECT_TRUE(NamesIn(dir.Path("")).empty());
}

// A write that fails on an open file is no message text: the file exception
// reaches main, which reports it with the output's full path.
TEST(MivoConvertFileException, ReportsDiskFullOnStandardError)
{
    const mivo::test::TempDirectory dir;
    dir.Write("x.mid", kSong);
    fs::create_symlink("/dev/full", dir.Path("Mivo_x.mid"));
    const ProcessResult result = RunProgram({"x.mid"}, dir.Path(""));

    std::string expected(mivo::kFileErrorTexts[static_cast<int>(mivo::platform::FileErrorCause::DiskFull)]);
    // The program names the output by the working directory as the system reports it.
    const std::string fullPath = (fs::canonical(dir.Path("x.mid")).parent_path() / "Mivo_x.mid").string();
    expected.replace(expected.find(mivo::kFilePathPlaceholder), mivo::kFilePathPlaceholder.size(), fullPath);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Line(expected));
    EXPECT_EQ(dir.Read("x.mid"), kSong);
}

}  // namespace
