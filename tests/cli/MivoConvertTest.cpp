// mivo-convert run as a separate process, as scripts run it: its arguments,
// its standard output and error, its exit status and the files it leaves.
#include "ChildProcess.h"
#include "MidiBytes.h"
#include "TempDirectory.h"
#include "TextsAndLimits.h"
#include "WorkedSong.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivo::test::Bytes;
using mivo::test::ProcessResult;
using mivo::test::RunProcess;

constexpr const char* kProgram = MIVO_CONVERT_PATH;

// Runs the program with args in the working directory cwd.
ProcessResult RunProgram(const std::vector<std::string>& args, const fs::path& cwd)
{
    return RunProcess(kProgram, args, {.workingDirectory = cwd.string(), .limits = {}, .environment = {}});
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

const Bytes kSong = mivo::test::WorkedSong();
const Bytes kConvertedSong = mivo::test::ConvertedWorkedSong();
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
    // A leading job count, in each of its spellings, is no path.
    {"JobsAsTwoArguments", {{"a.mid", kSong}}, {"--jobs", "2", "a.mid"}, 0, mivo::kFinishedText,
     {{"Mivo_a.mid", kConvertedSong}}},
    {"ShortJobsAsTwoArguments", {{"a.mid", kSong}}, {"-j", "1", "a.mid"}, 0, mivo::kFinishedText,
     {{"Mivo_a.mid", kConvertedSong}}},
    {"JobsJoinedByEquals", {{"a.mid", kSong}}, {"--jobs=3", "a.mid"}, 0, mivo::kFinishedText,
     {{"Mivo_a.mid", kConvertedSong}}},
    {"ShortJobsJoined", {{"a.mid", kSong}}, {"-j4", "a.mid"}, 0, mivo::kFinishedText,
     {{"Mivo_a.mid", kConvertedSong}}},
    // Only the first argument may be the option: later, it is a path like any other.
    {"JobsAfterAPathIsAPath", {{"a.mid", kSong}}, {"a.mid", "-j2"}, 1, mivo::kNotMidiNameText,
     {{"Mivo_a.mid", kConvertedSong}}},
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

// A job count that is no whole number from 1 to the limit stops the program
// before any file is touched.
TEST(MivoConvertJobs, ABadJobCountConvertsNothing)
{
    const std::vector<std::vector<std::string>> badArguments = {
        {"-j", "0", "a.mid"}, {"--jobs=257", "a.mid"}, {"-jx", "a.mid"}, {"--jobs=", "a.mid"}, {"--jobs"},
    };
    for (const auto& args : badArguments) {
        SCOPED_TRACE(args.front());
        const mivo::test::TempDirectory dir;
        dir.Write("a.mid", kSong);
        const ProcessResult result = RunProgram(args, dir.Path(""));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("--jobs"), std::string::npos) << result.err;
        EXPECT_EQ(NamesIn(dir.Path("")), std::vector<std::string>{"a.mid"});
    }
}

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
