// mivo-convert run as a separate process, as scripts run it: its arguments,
// its standard output and error, its exit status and the files it leaves.
#include "ChildProcess.h"
#include "MidiBytes.h"
#include "ShownText.h"
#include "TempDirectory.h"
#include "TextsAndLimits.h"
#include "Version.h"
#include "WorkedSong.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivo::test::Bytes;
using mivo::test::ProcessResult;
using mivo::test::RunProcess;
using mivo::test::Shown;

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

// The files below directory, by their paths relative to it.
std::vector<std::string> NamesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (!entry.is_directory()) {
            names.push_back(fs::relative(entry.path(), directory).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The line the program writes on standard error for the file it stopped at.
std::string FailedAt(std::string_view path, std::string_view text)
{
    return Line("mivo-convert: " + std::string(path) + ": " + Shown(text));
}

const Bytes kSong = mivo::test::WorkedSong();
const Bytes kConvertedSong = mivo::test::ConvertedWorkedSong();
const Bytes kFormat2 = mivo::test::Smf(2, {{0x00, 0xFF, 0x2F, 0x00}});

struct CliCase {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;  // placed in the working directory first
    std::vector<std::string> args;
    int exitStatus;
    std::string out;                                      // the whole standard output, one line
    std::vector<std::pair<std::string, Bytes>> written;  // the only new files afterwards
    std::string err = {};                                 // the whole standard error
};

void PrintTo(const CliCase& cliCase, std::ostream* out)
{
    *out << cliCase.name;
}

const CliCase kCases[] = {
    {"NoArguments", {}, {}, 1, Shown(mivo::kNoFilesText), {}},
    {"Version", {}, {"--version"}, 0, std::string("mivo-convert ") + std::string(mivo::kVersionLine), {}},
    {"OneFile", {{"song.mid", kSong}}, {"song.mid"}, 0, Shown(mivo::kFinishedText), {{"Mivo_song.mid", kConvertedSong}}},
    {"SeveralFiles",
     {{"a.mid", kSong}, {"B.MID", kSong}},
     {"a.mid", "B.MID"},
     0,
     Shown(mivo::kFinishedText),
     {{"Mivo_a.mid", kConvertedSong}, {"Mivo_B.mid", kConvertedSong}}},
    {"RefusedFile", {{"two.mid", kFormat2}}, {"two.mid"}, 1, Shown(mivo::kUnsupportedFormatText), {},
     FailedAt("two.mid", mivo::kUnsupportedFormatText)},
    // Converted in argument order, not name order: the run stops at the text
    // file and never reaches c.mid.
    {"StopsAtFirstFailureInArgumentOrder",
     {{"b.mid", kSong}, {"a.txt", kSong}, {"c.mid", kSong}},
     {"b.mid", "a.txt", "c.mid"},
     1,
     Shown(mivo::kNotMidiNameText),
     {{"Mivo_b.mid", kConvertedSong}},
     FailedAt("a.txt", mivo::kNotMidiNameText)},
    // -k goes on past each failure, with and without other files in flight:
    // every good file is converted, each failure has its line on standard
    // error in list order, standard output has the first failure's text.
    {"KeepGoingConvertsEveryGoodFile",
     {{"b.mid", kSong}, {"a.txt", kSong}, {"two.mid", kFormat2}, {"c.mid", kSong}},
     {"-k", "b.mid", "a.txt", "two.mid", "c.mid"},
     1,
     Shown(mivo::kNotMidiNameText),
     {{"Mivo_b.mid", kConvertedSong}, {"Mivo_c.mid", kConvertedSong}},
     FailedAt("a.txt", mivo::kNotMidiNameText) + FailedAt("two.mid", mivo::kUnsupportedFormatText)},
    {"KeepGoingWithJobs",
     {{"b.mid", kSong}, {"a.txt", kSong}, {"two.mid", kFormat2}, {"c.mid", kSong}, {"d.mid", kSong}},
     {"--keep-going", "-j4", "b.mid", "a.txt", "two.mid", "c.mid", "d.mid"},
     1,
     Shown(mivo::kNotMidiNameText),
     {{"Mivo_b.mid", kConvertedSong}, {"Mivo_c.mid", kConvertedSong}, {"Mivo_d.mid", kConvertedSong}},
     FailedAt("a.txt", mivo::kNotMidiNameText) + FailedAt("two.mid", mivo::kUnsupportedFormatText)},
    {"KeepGoingWithTheLastFileFailing", {{"b.mid", kSong}}, {"-k", "-j2", "b.mid", "gone.mid"}, 1,
     Shown(mivo::kFileNotFoundText), {{"Mivo_b.mid", kConvertedSong}}, FailedAt("gone.mid", mivo::kFileNotFoundText)},
    {"KeepGoingWithNoFailure", {{"b.mid", kSong}, {"c.mid", kSong}}, {"-k", "b.mid", "c.mid"}, 0,
     Shown(mivo::kFinishedText), {{"Mivo_b.mid", kConvertedSong}, {"Mivo_c.mid", kConvertedSong}}},
    // As many paths as the list holds: all are taken, the first fails the name test.
    {"MostPathsTheListHolds", {}, Repeated("a", mivo::kMaxDroppedFiles), 1, Shown(mivo::kNotMidiNameText), {},
     FailedAt("a", mivo::kNotMidiNameText)},
    {"TooManyPaths", {}, Repeated("a", mivo::kMaxDroppedFiles + 1), 1, Shown(mivo::kTooManyFilesText), {}},
    // A leading job count, in each of its spellings, is no path.
    {"JobsAsTwoArguments", {{"a.mid", kSong}}, {"--jobs", "2", "a.mid"}, 0, Shown(mivo::kFinishedText),
     {{"Mivo_a.mid", kConvertedSong}}},
    {"ShortJobsAsTwoArguments", {{"a.mid", kSong}}, {"-j", "1", "a.mid"}, 0, Shown(mivo::kFinishedText),
     {{"Mivo_a.mid", kConvertedSong}}},
    {"JobsJoinedByEquals", {{"a.mid", kSong}}, {"--jobs=3", "a.mid"}, 0, Shown(mivo::kFinishedText),
     {{"Mivo_a.mid", kConvertedSong}}},
    {"ShortJobsJoined", {{"a.mid", kSong}}, {"-j4", "a.mid"}, 0, Shown(mivo::kFinishedText),
     {{"Mivo_a.mid", kConvertedSong}}},
    // The flush before each rename changes nothing in what is written.
    {"SyncWithJobs", {{"a.mid", kSong}, {"b.mid", kSong}}, {"--sync", "-j2", "a.mid", "b.mid"}, 0,
     Shown(mivo::kFinishedText), {{"Mivo_a.mid", kConvertedSong}, {"Mivo_b.mid", kConvertedSong}}},
    // Only the first argument may be the option: later, it is a path like any other.
    {"JobsAfterAPathIsAPath", {{"a.mid", kSong}}, {"a.mid", "-j2"}, 1, Shown(mivo::kNotMidiNameText),
     {{"Mivo_a.mid", kConvertedSong}}, FailedAt("-j2", mivo::kNotMidiNameText)},
    // "--" ends the options: what follows is a path, whatever it begins with.
    {"DoubleDashEndsTheOptions", {{"-jazz.mid", kSong}}, {"--", "-jazz.mid"}, 0, Shown(mivo::kFinishedText),
     {{"Mivo_-jazz.mid", kConvertedSong}}},
    {"DoubleDashAfterAJobCount", {{"--", kSong}, {"-h.mid", kSong}}, {"-j", "2", "--", "-h.mid", "--"}, 1,
     Shown(mivo::kNotMidiNameText), {{"Mivo_-h.mid", kConvertedSong}}, FailedAt("--", mivo::kNotMidiNameText)},
    {"ALoneDashIsAPath", {}, {"-"}, 1, Shown(mivo::kNotMidiNameText), {}, FailedAt("-", mivo::kNotMidiNameText)},
    // A folder gives the MIDI files of its tree, files first, in name order,
    // without earlier outputs; a file named after it keeps its place.
    {"AFolderGivesTheMidiFilesOfItsTree",
     {{"d/b.mid", kSong}, {"d/A.MID", kSong}, {"d/Mivo_old.mid", kSong}, {"d/notes.txt", kSong}, {"d/sub/c.mid", kSong},
      {"e.mid", kSong}},
     {"d", "e.mid"},
     0,
     Shown(mivo::kFinishedText),
     {{"d/Mivo_A.mid", kConvertedSong}, {"d/Mivo_b.mid", kConvertedSong}, {"d/sub/Mivo_c.mid", kConvertedSong},
      {"Mivo_e.mid", kConvertedSong}}},
    // The path of the file the run stopped at, as the folder's listing formed it.
    {"AFailureInAFolderNamesItsPath",
     {{"d/a.mid", kSong}, {"d/b.mid", kFormat2}, {"d/c.mid", kSong}},
     {"d/"},
     1,
     Shown(mivo::kUnsupportedFormatText),
     {{"d/Mivo_a.mid", kConvertedSong}},
     FailedAt("d/b.mid", mivo::kUnsupportedFormatText)},
    // A name that would split the line or reach the terminal is quoted on
    // standard error; an ordinary one, Japanese and spaces included, is not.
    {"ANameWithANewlineIsQuoted", {{"a\nb.txt", kSong}}, {"a\nb.txt"}, 1, Shown(mivo::kNotMidiNameText), {},
     FailedAt("\"a\\nb.txt\"", mivo::kNotMidiNameText)},
    {"ANameWithAnEscapeSequenceIsQuoted", {{"\x1B]0;x\a.txt", kSong}}, {"\x1B]0;x\a.txt"}, 1,
     Shown(mivo::kNotMidiNameText), {}, FailedAt("\"\\033]0;x\\a.txt\"", mivo::kNotMidiNameText)},
    {"AnInvalidUtf8NameIsQuoted", {{"\xFF.txt", kSong}}, {"\xFF.txt"}, 1, Shown(mivo::kNotMidiNameText), {},
     FailedAt("\"\\377.txt\"", mivo::kNotMidiNameText)},
    {"AJapaneseNameWithSpacesIsAsItIs", {{"曲 の.txt", kSong}}, {"曲 の.txt"}, 1, Shown(mivo::kNotMidiNameText), {},
     FailedAt("曲 の.txt", mivo::kNotMidiNameText)},
    // The files of a folder count towards the limit.
    {"AFolderCountsTowardsTheLimit",
     {{"d/a.mid", kSong}},
     [] {
         auto args = Repeated("a", mivo::kMaxDroppedFiles);
         args.push_back("d");
         return args;
     }(),
     1,
     Shown(mivo::kTooManyFilesText),
     {}},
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
        fs::create_directories(fs::path(dir_.Path(name)).parent_path());
        dir_.Write(name, bytes);
        namesAfter.push_back(name);
    }
    const ProcessResult result = RunProgram(c.args, dir_.Path(""));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, Line(c.out));
    EXPECT_EQ(result.err, c.err);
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
                         [](const testing::TestParamInfo<CliCase>& caseInfo) { return std::string(caseInfo.param.name); });

// A job count that is no whole number from 1 to the limit, or an option the
// program does not know, stops the program before any file is touched.
TEST(MivoConvertOptions, ABadOptionConvertsNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string_view named;  // what standard error names
    };
    const Case table[] = {
        {{"-j", "0", "a.mid"}, "--jobs"}, {{"--jobs=257", "a.mid"}, "--jobs"}, {{"-jx", "a.mid"}, "--jobs"},
        {{"--jobs=", "a.mid"}, "--jobs"}, {{"--jobs"}, "--jobs"},
        // A name beginning with "-" is an option unless "--" comes first.
        {{"-jazz.mid"}, "--jobs"},        {{"-x.mid", "a.mid"}, "-x.mid: "},   {{"--quiet", "a.mid"}, "--quiet: "},
        // An option that holds a control character is quoted, as a path is.
        {{"-\x1B[2J", "a.mid"}, "mivo-convert: \"-\\033[2J\": "},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.args.front());
        const mivo::test::TempDirectory dir;
        dir.Write("a.mid", kSong);
        const ProcessResult result = RunProgram(c.args, dir.Path(""));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("mivo-convert: ")) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(NamesIn(dir.Path("")), std::vector<std::string>{"a.mid"});
    }
}

// The count of each value 0 to 127 as a JSON array, from {value, times}.
std::string JsonCounts(std::initializer_list<std::pair<int, int>> values)
{
    std::vector<int> counts(128, 0);
    for (const auto& [value, times] : values) {
        counts[static_cast<std::size_t>(value)] = times;
    }
    std::string json = "[";
    for (std::size_t v = 0; v < counts.size(); ++v) {
        json += (v == 0 ? "" : ", ") + std::to_string(counts[v]);
    }
    return json + "]";
}

// --report reads every listed file, folders expanded, and writes nothing:
// one JSON object a line in list order, a refused file with its text (the
// program's own, in every language) and no kinds, and exit status 1 when
// any would not convert.
TEST(MivoConvertReport, JsonGivesEachFileInListOrderAndWritesNothing)
{
    const mivo::test::TempDirectory dir;
    dir.Write("song.mid", kSong);
    fs::create_directories(dir.Path("d"));
    dir.Write("d/two.mid", kFormat2);
    dir.Write("d/Mivo_old.mid", kSong);
    const ProcessResult result = RunProgram({"--report=json", "song.mid", "d", "a.txt", "song.mid"}, dir.Path(""));
    const std::string none = JsonCounts({});
    const std::string noValues = "{\"count\": 0, \"max\": 0, \"before\": " + none + ", \"after\": " + none + "}";
    const std::string song =
        "\"result\": \"\", \"kinds\": {\"volume\": " + noValues + ", \"expression\": " + noValues +
        ", \"note_on\": {\"count\": 2, \"max\": 100, \"before\": " + JsonCounts({{80, 1}, {100, 1}}) +
        ", \"after\": " + JsonCounts({{81, 1}, {127, 1}}) + "}, \"note_off\": {\"count\": 2, \"max\": 64, \"before\": " +
        JsonCounts({{32, 1}, {64, 1}}) + ", \"after\": " + JsonCounts({{32, 1}, {127, 1}}) + "}}}\n";
    EXPECT_EQ(result.out, "{\"path\": \"song.mid\", " + song + "{\"path\": \"d/two.mid\", \"result\": \"" +
                              std::string(mivo::kUnsupportedFormatText) + "\"}\n{\"path\": \"a.txt\", \"result\": \"" +
                              std::string(mivo::kNotMidiNameText) + "\"}\n{\"path\": \"song.mid\", " + song);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(NamesIn(dir.Path("")), (std::vector<std::string>{"d/Mivo_old.mid", "d/two.mid", "song.mid"}));
}

TEST(MivoConvertReport, JsonPathsAreJsonWhateverBytesTheyHold)
{
    const mivo::test::TempDirectory dir;
    const ProcessResult result = RunProgram({"--report=json", "a\"\\\n\xFF.mid"}, dir.Path(""));
    EXPECT_EQ(result.out, "{\"path\": \"a\\\"\\\\\\u000a\xEF\xBF\xBD.mid\", \"result\": \"" +
                              std::string(mivo::kFileNotFoundText) + "\"}\n");
    EXPECT_EQ(result.exitStatus, 1);
}

// The text a person reads: per file its path, then each kind with its count,
// its largest value and a sketch before and after, in the user's language;
// a refused file on one line with its text. Everything goes to standard
// output, and a file that converts leaves the status 0.
TEST(MivoConvertReport, TextNamesEachKindsCountAndLargestInTheUsersLanguage)
{
    const mivo::test::TempDirectory dir;
    dir.Write("song.mid", kSong);
    dir.Write("two.mid", kFormat2);
    const auto lines = [](const std::string& text) {
        std::vector<std::string> split;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            split.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return split;
    };
    const ProcessResult one = RunProgram({"--report", "song.mid"}, dir.Path(""));
    EXPECT_EQ(one.exitStatus, 0);
    EXPECT_EQ(one.err, "");
    const std::vector<std::string> shown = lines(one.out);
    ASSERT_EQ(shown.size(), 5u) << one.out;
    EXPECT_EQ(shown[0], "song.mid");
    struct Kind {
        std::string_view name;
        int count, largest;
        std::string_view before, after;  // the sketch: 16 columns of 8 values
    };
    const Kind kinds[] = {{mivo::kVolumeKindText, 0, 0, "                ", "                "},
                          {mivo::kExpressionKindText, 0, 0, "                ", "                "},
                          {mivo::kNoteOnKindText, 2, 100, "          █ █   ", "          █    █"},
                          {mivo::kNoteOffKindText, 2, 64, "    █   █       ", "    █          █"}};
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const std::string& line = shown[k + 1];
        SCOPED_TRACE(line);
        const auto has = [&](const std::string& part) { return line.find(part) != std::string::npos; };
        EXPECT_TRUE(line.starts_with("  " + Shown(kinds[k].name) + " "));
        EXPECT_TRUE(has(Shown(mivo::kLevelCountText) + " " + std::to_string(kinds[k].count) + " "));
        EXPECT_TRUE(has(Shown(mivo::kLevelLargestText) + " " + std::string(kinds[k].largest < 100 ? 1 : 0, ' ') +
                        (kinds[k].largest < 10 ? " " : "") + std::to_string(kinds[k].largest) + " "));
        EXPECT_TRUE(has(Shown(mivo::kLevelsBeforeText) + " |" + std::string(kinds[k].before) + "|"));
        EXPECT_TRUE(has(Shown(mivo::kLevelsAfterText) + " |" + std::string(kinds[k].after) + "|"));
    }
    const ProcessResult both = RunProgram({"--report=text", "two.mid", "song.mid"}, dir.Path(""));
    EXPECT_EQ(both.exitStatus, 1);
    EXPECT_TRUE(both.out.starts_with(Line("two.mid: " + Shown(mivo::kUnsupportedFormatText)) + one.out)) << both.out;
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(NamesIn(dir.Path("")), (std::vector<std::string>{"song.mid", "two.mid"}));
}

TEST(MivoConvertReport, NothingListedOrAnUnknownFormat)
{
    const mivo::test::TempDirectory dir;
    dir.Write("song.mid", kSong);
    const ProcessResult empty = RunProgram({"--report"}, dir.Path(""));
    EXPECT_EQ(empty.out, Line(Shown(mivo::kNoFilesText)));
    EXPECT_EQ(empty.exitStatus, 1);
    const ProcessResult unknown = RunProgram({"--report=xml", "song.mid"}, dir.Path(""));
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, Line("mivo-convert: --report=xml: unknown option (a file named so goes after --)"));
    EXPECT_EQ(unknown.exitStatus, 1);
    EXPECT_EQ(NamesIn(dir.Path("")), std::vector<std::string>{"song.mid"});
}

TEST(MivoConvertHelp, ExplainsTheProgramInTheUsersLanguageOnOneScreen)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"-j", "2", "-h", "a.mid"}, {"--version", "--help"}}) {
        SCOPED_TRACE(args.front());
        const mivo::test::TempDirectory dir;
        const ProcessResult result = RunProgram(args, dir.Path(""));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        if (args.front() == "--version") {
            EXPECT_EQ(result.out, Line(std::string("mivo-convert ") + mivo::kVersionLine)) << "the first option decides";
            continue;
        }
        // In Japanese followed by its English; in an English session the English alone.
        if (mivo::test::ExpectedLanguage() == mivo::Language::Japanese) {
            EXPECT_TRUE(result.out.starts_with("使い方: mivo-convert")) << result.out;
            EXPECT_NE(result.out.find("\nUsage: mivo-convert"), std::string::npos) << result.out;
        } else {
            EXPECT_TRUE(result.out.starts_with("Usage: mivo-convert")) << result.out;
            EXPECT_EQ(result.out.find("使い方"), std::string::npos) << result.out;
        }
        EXPECT_NE(result.out.find("  -j, --jobs N"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(mivo::kOutputPrefix), std::string::npos) << "names the outputs";
        EXPECT_LE(std::count(result.out.begin(), result.out.end(), '\n'), 24);
        EXPECT_TRUE(NamesIn(dir.Path("")).empty());
    }
}

// The language comes from the locale variables as gettext reads them,
// whatever the session the suite runs in.
TEST(MivoConvertLanguage, FollowsTheLocaleVariables)
{
    struct Case {
        std::vector<std::string> environment;
        mivo::Language language;
    };
    using enum mivo::Language;
    const Case cases[] = {
        {{"LANG=", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="}, Japanese},
        {{"LANG=C", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=de"}, Japanese},
        {{"LANG=ja_JP.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="}, Japanese},
        {{"LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="}, English},
        {{"LANG=", "LC_ALL=en_US.UTF-8", "LC_MESSAGES=", "LANGUAGE="}, English},
        {{"LANG=ja_JP.UTF-8", "LC_ALL=", "LC_MESSAGES=fr_FR.UTF-8", "LANGUAGE="}, English},
        {{"LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=ja:en"}, Japanese},
    };
    const mivo::ShownTexts english(English);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment[0] + " " + c.environment[1] + " " + c.environment[2] + " " + c.environment[3]);
        const mivo::test::TempDirectory dir;
        dir.Write("song.mid", kSong);
        const ProcessResult result = RunProcess(kProgram, {"song.mid", "two.mid"},
                                                {.workingDirectory = dir.Path(""), .limits = {}, .environment = c.environment});
        const auto text = [&](std::string_view japanese) {
            return std::string(c.language == English ? english(japanese) : japanese);
        };
        EXPECT_EQ(result.out, Line(text(mivo::kFileNotFoundText)));
        EXPECT_EQ(result.err, Line("mivo-convert: two.mid: " + text(mivo::kFileNotFoundText)));
        EXPECT_EQ(result.exitStatus, 1);
    }
}

// The program's words and the argv execv takes, pointing into them.
struct ProgramArgv {
    explicit ProgramArgv(const std::vector<std::string>& args) : words{kProgram}
    {
        words.insert(words.end(), args.begin(), args.end());
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
    }
    ProgramArgv(const ProgramArgv&) = delete;
    ProgramArgv& operator=(const ProgramArgv&) = delete;

    std::vector<std::string> words;
    std::vector<char*> argv;
};

// Waits for the child: its exit status, or minus the signal that ended it.
int ExitStatusOf(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The exit status and standard error of the program run in cwd with its
// standard output on the descriptor out, and SIGPIPE as a new process has it.
ProcessResult RunWithOutputTo(int out, const std::vector<std::string>& args, const fs::path& cwd)
{
    const mivo::test::TempDirectory errDir;
    const std::string errPath = errDir.Path("err");
    ProgramArgv program(args);
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::signal(SIGPIPE, SIG_DFL);
        if (err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(program.argv[0], program.argv.data());
        ::_exit(125);
    }
    ProcessResult result;
    result.exitStatus = ExitStatusOf(child);
    const Bytes err = mivo::test::ReadWholeFile(errPath).value_or(Bytes{});
    result.err.assign(err.begin(), err.end());
    return result;
}

// A text that cannot be written is a failure, whatever the run did: to a
// full disk, and to a pipe whose reader has gone (not a silent death by
// SIGPIPE).
TEST(MivoConvertOutput, AFailedWriteToStandardOutputFailsTheProgram)
{
    int closedPipe[2];
    ASSERT_EQ(::pipe(closedPipe), 0);
    ::close(closedPipe[0]);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    for (const int out : {full, closedPipe[1]}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"a.mid"}, {"--version"}, {"--help"}}) {
            SCOPED_TRACE(args.front() + (out == full ? " to /dev/full" : " to a closed pipe"));
            const mivo::test::TempDirectory dir;
            dir.Write("a.mid", kSong);
            const ProcessResult result = RunWithOutputTo(out, args, dir.Path(""));
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.err, Line("mivo-convert: standard output: write error"));
        }
    }
    ::close(full);
    ::close(closedPipe[1]);
}

// The program run in cwd with the standard descriptors in closed closed, the
// others on files: its exit status and what reached those files.
ProcessResult RunWithDescriptorsClosed(const std::vector<int>& closed, const std::vector<std::string>& args,
                                       const fs::path& cwd)
{
    const mivo::test::TempDirectory streams;
    const std::string outPath = streams.Path("out");
    const std::string errPath = streams.Path("err");
    ProgramArgv program(args);
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        for (const int descriptor : closed) {
            ::close(descriptor);
        }
        ::execv(program.argv[0], program.argv.data());
        ::_exit(125);
    }
    ProcessResult result;
    result.exitStatus = ExitStatusOf(child);
    const Bytes out = mivo::test::ReadWholeFile(outPath).value_or(Bytes{});
    const Bytes err = mivo::test::ReadWholeFile(errPath).value_or(Bytes{});
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// A standard descriptor the program was started without is no slot for its
// files: the old output (here with a second name, which keeps its bytes when
// the output is replaced) would otherwise be opened as descriptor 1 or 2 and
// take the closing text or a diagnostic. A closed standard output still fails
// the run's report, as any output that cannot be written does.
TEST(MivoConvertOutput, ClosedStandardDescriptorsReceiveNoFile)
{
    struct ClosedCase {
        std::vector<int> closed;
        std::vector<std::string> args;
        int exitStatus;
        std::string out;
        std::string err;
    };
    const std::string finished = Line(Shown(mivo::kFinishedText));
    const std::string stdoutFailed = Line("mivo-convert: standard output: write error");
    const std::vector<ClosedCase> cases = {
        {{0}, {"g.mid"}, 0, finished, ""},
        {{1}, {"g.mid"}, 1, "", stdoutFailed},
        {{2}, {"g.mid", "bad.txt"}, 1, Line(Shown(mivo::kNotMidiNameText)), ""},
        {{0, 1, 2}, {"g.mid"}, 1, "", ""},
        {{1}, {"-j", "4", "g.mid", "h.mid"}, 1, "", stdoutFailed},
    };
    for (const ClosedCase& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.closed) + " " + ::testing::PrintToString(test.args));
        const mivo::test::TempDirectory dir;
        const Bytes oldOutput = mivo::test::Smf(0, {{0x00, 0xFF, 0x2F, 0x00}});
        for (const char* name : {"g.mid", "h.mid"}) {
            dir.Write(name, kSong);
            dir.Write(std::string("Mivo_") + name, oldOutput);
            fs::create_hard_link(dir.Path(std::string("Mivo_") + name), dir.Path(std::string("link_") + name));
        }
        const ProcessResult result = RunWithDescriptorsClosed(test.closed, test.args, dir.Path(""));
        EXPECT_EQ(result.exitStatus, test.exitStatus);
        EXPECT_EQ(result.out, test.out);
        EXPECT_EQ(result.err, test.err);
        EXPECT_EQ(dir.Read("Mivo_g.mid"), kConvertedSong);
        EXPECT_EQ(dir.Read("link_g.mid"), oldOutput);
        EXPECT_EQ(dir.Read("link_h.mid"), oldOutput);
    }
}

// A tool of the attr and acl packages run on a file: its status and output.
ProcessResult RunTool(const std::string& tool, const std::vector<std::string>& args)
{
    return RunProcess("/usr/bin/" + tool, args);
}

// What getfattr and getfacl show of a file's user attributes and access list.
std::string AttributesOf(const std::string& path)
{
    return RunTool("getfattr", {"--absolute-names", "-d", path}).out +
           RunTool("getfacl", {"--absolute-names", "--omit-header", "--numeric", path}).out;
}

// An old output's extended attributes (a user's tag, an access list) go to
// its replacement as its permission bits do, where the program owns it, both
// when it is replaced in its turn and when it was written ahead of it; a
// file of another owner's keeps what a new file gets.
TEST(MivoConvertReplacement, CarriesTheOldOutputsExtendedAttributesOver)
{
    struct AttributeCase {
        const char* name;
        std::vector<std::string> jobs;
        bool otherOwner;
    };
    const std::vector<AttributeCase> cases = {
        {"in its turn", {"-j", "1"}, false},
        {"written ahead", {"-j", "8"}, false},
        {"another owner's", {"-j", "1"}, true},
    };
    for (const AttributeCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.otherOwner && ::geteuid() != 0) {
            continue;  // only root can give the old output to another owner
        }
        const mivo::test::TempDirectory dir;
        std::vector<std::string> args = test.jobs;
        for (const char* name : {"a.mid", "b.mid", "c.mid"}) {
            dir.Write(name, kSong);
            args.emplace_back(name);
        }
        const std::string old = dir.Write("Mivo_b.mid", kFormat2);
        if (RunTool("setfattr", {"-n", "user.tag", "-v", "blue", old}).exitStatus != 0) {
            GTEST_SKIP() << "the temporary folder's file system holds no user attributes";
        }
        ASSERT_EQ(RunTool("setfacl", {"-m", "u:65534:r", old}).exitStatus, 0);
        if (test.otherOwner) {
            ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
        }
        const std::string before = AttributesOf(old);
        ASSERT_NE(before.find("user.tag=\"blue\""), std::string::npos) << before;
        ASSERT_NE(before.find("user:65534:r--"), std::string::npos) << before;

        const ProcessResult result = RunProgram(args, dir.Path(""));
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(dir.Read("Mivo_b.mid"), kConvertedSong);
        const std::string after = AttributesOf(dir.Path("Mivo_b.mid"));
        if (test.otherOwner) {
            EXPECT_EQ(after.find("user.tag"), std::string::npos) << after;
            EXPECT_EQ(after.find("user:65534"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// The program run in cwd as a user other than root: as nobody through
// setpriv when the tests run as root, as itself otherwise; nothing when
// setpriv is missing.
std::optional<ProcessResult> RunAsOrdinaryUser(const std::vector<std::string>& args, const fs::path& cwd)
{
    if (::geteuid() != 0) {
        return RunProgram(args, cwd);
    }
    if (!fs::exists("/usr/bin/setpriv")) {
        return std::nullopt;
    }
    std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups", kProgram};
    command.insert(command.end(), args.begin(), args.end());
    return RunProcess("/usr/bin/setpriv", command, {.workingDirectory = cwd.string(), .limits = {}, .environment = {}});
}

// A folder the user may not add files to leaves no room for a temporary: an
// old output there that the user may write is rewritten in place, as in its
// turn when it would have been written ahead; one the user may not write is
// refused as before. Nothing else appears in the folder.
TEST(MivoConvertReplacement, RewritesAWritableOldOutputInAFolderThatRefusesNewFiles)
{
    struct FolderCase {
        const char* name;
        std::vector<std::string> jobs;
        bool oldOutputWritable;
        int exitStatus;
    };
    const std::vector<FolderCase> cases = {
        {"one job", {"-j", "1"}, true, 0},
        {"written ahead", {"-j", "8"}, true, 0},
        {"old output not writable", {"-j", "8"}, false, 1},
    };
    for (const FolderCase& test : cases) {
        SCOPED_TRACE(test.name);
        const mivo::test::TempDirectory dir;
        fs::create_directory(dir.Path("d"));
        std::vector<std::string> args = test.jobs;
        for (const char* name : {"a.mid", "b.mid", "c.mid"}) {
            dir.Write(std::string("d/") + name, kSong);
            dir.Write(std::string("d/Mivo_") + name, kFormat2);
            args.push_back(std::string("d/") + name);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(dir.Path(std::string("d/Mivo_") + name).c_str(), 65534, 65534), 0);
            }
        }
        if (!test.oldOutputWritable) {
            fs::permissions(dir.Path("d/Mivo_b.mid"), fs::perms::owner_read | fs::perms::group_read |
                                                          fs::perms::others_read);
        }
        fs::permissions(dir.Path(""), fs::perms::all);
        fs::permissions(dir.Path("d"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const std::vector<std::string> namesBefore = NamesIn(dir.Path("d"));
        const std::optional<ProcessResult> result = RunAsOrdinaryUser(args, dir.Path(""));
        fs::permissions(dir.Path("d"), fs::perms::owner_all);
        if (!result) {
            GTEST_SKIP() << "root writes in every folder, and setpriv is not there to run as another user";
        }
        EXPECT_EQ(result->exitStatus, test.exitStatus) << result->err;
        EXPECT_EQ(NamesIn(dir.Path("d")), namesBefore);
        EXPECT_EQ(dir.Read("d/Mivo_a.mid"), kConvertedSong);
        if (test.oldOutputWritable) {
            EXPECT_EQ(result->out, Line(Shown(mivo::kFinishedText)));
            EXPECT_EQ(dir.Read("d/Mivo_b.mid"), kConvertedSong);
            EXPECT_EQ(dir.Read("d/Mivo_c.mid"), kConvertedSong);
        } else {
            EXPECT_EQ(result->err, FailedAt("d/b.mid", mivo::kCannotCreateText));
            EXPECT_EQ(dir.Read("d/Mivo_b.mid"), kFormat2);
            EXPECT_EQ(dir.Read("d/Mivo_c.mid"), kFormat2);
        }
        for (const char* name : {"a.mid", "b.mid", "c.mid"}) {
            EXPECT_EQ(dir.Read(std::string("d/") + name), kSong);
        }
    }
}

// A file that cannot be opened or created for want of descriptors is no
// fault of the file's: standard error says so after the run's text. Three
// descriptors beside the standard ones: the input, then the old output and
// no room for its temporary.
TEST(MivoConvertFolders, NoDescriptorLeftIsToldOnStandardError)
{
    const mivo::test::TempDirectory dir;
    dir.Write("a.mid", kSong);
    dir.Write("Mivo_a.mid", kFormat2);
    const ProcessResult result = RunProcess(
        kProgram, {"-j", "1", "a.mid"},
        {.workingDirectory = dir.Path(""), .limits = {{RLIMIT_NOFILE, 4}}, .environment = {}});
    std::string cause(mivo::kFileErrorTexts[static_cast<int>(mivo::platform::FileErrorCause::TooManyOpenFiles)]);
    cause.replace(cause.find(mivo::kFilePathPlaceholder), mivo::kFilePathPlaceholder.size(), "Mivo_a.mid");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, Line(Shown(mivo::kCannotCreateText)));
    EXPECT_EQ(result.err, Line("mivo-convert: a.mid: " + Shown(mivo::kCannotCreateText) + ": " + cause));
    EXPECT_EQ(dir.Read("Mivo_a.mid"), kFormat2);
}

// A folder that cannot be read stands in the list for itself, and the run
// stops there. Root reads every folder, so as root the program runs as
// nobody.
TEST(MivoConvertFolders, AFolderThatCannotBeReadStopsTheRunThere)
{
    std::vector<std::string> command;
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) {
            GTEST_SKIP() << "root reads every folder, and setpriv is not there to run as another user";
        }
        command = {"--reuid=65534", "--regid=65534", "--clear-groups", kProgram};
    }
    const mivo::test::TempDirectory dir;
    for (const char* name : {"d/a.mid", "d/locked/x.mid", "d/z.mid"}) {
        fs::create_directories(fs::path(dir.Path(name)).parent_path());
        dir.Write(name, kSong);
    }
    fs::permissions(dir.Path("d"), fs::perms::all);
    fs::permissions(dir.Path("d/locked"), fs::perms::none);
    command.push_back("d");
    const ProcessResult result = command.size() == 1 ? RunProgram(command, dir.Path(""))
                                                     : RunProcess("/usr/bin/setpriv", command,
                                                                  {.workingDirectory = dir.Path(""), .limits = {}, .environment = {}});
    fs::permissions(dir.Path("d/locked"), fs::perms::owner_all);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, Line(Shown(mivo::kNotMidiNameText)));
    EXPECT_EQ(result.err, FailedAt("d/locked", mivo::kNotMidiNameText));
    EXPECT_EQ(dir.Read("d/Mivo_a.mid"), kConvertedSong);
    EXPECT_EQ(dir.Read("d/Mivo_z.mid"), kConvertedSong);
    EXPECT_FALSE(dir.Exists("d/locked/Mivo_x.mid"));
}

// A write that fails on an open file is no message text: the file exception
// reaches main, which reports it with the input it stopped at and the
// output's full path.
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
    EXPECT_EQ(result.err, FailedAt("x.mid", expected));
    EXPECT_EQ(dir.Read("x.mid"), kSong);
}

}  // namespace
