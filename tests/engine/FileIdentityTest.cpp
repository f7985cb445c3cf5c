// One file named two ways: every spelling of a path that the system takes to
// the same file is that file for the run, at any job count.
#include "JobCounts.h"
#include "MidiBytes.h"
#include "TempDirectory.h"
#include "TestNames.h"
#include "WholeFile.h"
#include "WorkedSong.h"
#include "files/OutputNaming.h"
#include "platform/File.h"
#include "platform/FileIdentity.h"
#include "run/ConversionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kWindows = true;

#ifdef MIVO_TEMP_DRIVE
// The temporary folder under another name, `alias` in place of its path:
// a drive letter of its own or a folder link to it, which the build's Wine
// prefix has (tests/windows/spelling_links.sh).
std::string ThroughTemporaryFolderAlias(const std::string& alias, const std::string& folder)
{
    std::string temporary = fs::temp_directory_path().string();
    while (!temporary.empty() && (temporary.back() == '\\' || temporary.back() == '/')) {
        temporary.pop_back();
    }
    EXPECT_TRUE(folder.starts_with(temporary)) << folder;
    return alias + folder.substr(temporary.size());
}
#endif
#else
constexpr bool kWindows = false;

std::string Relative(const std::string& path)
{
    return fs::relative(path).string();
}
#endif

// A file large enough that its conversion is still going on when a second
// job reaches the next entry: note-ons at velocity 64, which become 127
// (and stay 127 when converted again).
Bytes LargeSong(std::uint8_t velocity)
{
    Bytes events;
    for (int i = 0; i < 400'000; ++i) {
        Append(events, {0x00, 0x90, 0x3C, velocity});
    }
    Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(events);
}

const Bytes kLargeSong = LargeSong(0x40);
const std::string kConvertedLargeSong = AsString(LargeSong(0x7F));

// An old output of another song, large enough that reading it still holds
// its lock when the first entry comes to write it: text events only, so it
// converts to itself and differs from every output of a.mid.
Bytes OldOutputSong()
{
    Bytes events;
    for (int i = 0; i < 10'000; ++i) {
        Append(events, {0x00, 0xFF, 0x01, 96});
        Append(events, Filler(96, 'o'));
    }
    Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(events);
}

const Bytes kOldOutput = OldOutputSong();

// What a spelling needs in the folder besides a.mid and sub/.
enum class Needs { Nothing, FolderLink, FileLink, HardLink };

// A spelling of a path in the case's folder, made from that folder's path
// (which ends in a separator) and the file's name.
struct Spelling {
    const char* name;
    std::string (*spell)(const std::string& folder, const std::string& file);
    Needs needs = Needs::Nothing;
};

// The folder every case starts from: a.mid, an empty folder sub/, an old
// Mivo_a.mid when asked for, and what the spelling of name needs:
// alias/ linking to the folder itself, link.mid linking to name, or hard.mid
// as a second name of it.
void LayOut(const TempDirectory& dir, bool oldOutput, const Spelling& spelling, const std::string& name)
{
    dir.Write("a.mid", kLargeSong);
    fs::create_directory(dir.Path("sub"));
    if (oldOutput) {
        dir.Write("Mivo_a.mid", kOldOutput);
    }
    switch (spelling.needs) {
    case Needs::Nothing:
        break;
    case Needs::FolderLink:
        fs::create_directory_symlink(dir.Path(""), dir.Path("alias"));
        break;
    case Needs::FileLink:
        fs::create_symlink(name, dir.Path("link.mid"));
        break;
    case Needs::HardLink:
        fs::create_hard_link(dir.Path(name), dir.Path("hard.mid"));
        break;
    }
}


std::string UpperCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    return text;
}

const Spelling kSpellings[] = {
    {"plain", [](const std::string& d, const std::string& f) { return d + f; }},
    {"dot slash", [](const std::string& d, const std::string& f) { return d + "./" + f; }},
    {"dot double slash", [](const std::string& d, const std::string& f) { return d + ".//" + f; }},
    {"sub dot dot", [](const std::string& d, const std::string& f) { return d + "sub/../" + f; }},
    {"letter case", [](const std::string& d, const std::string& f) { return d + UpperCased(f); }},
    {"hard link", [](const std::string& d, const std::string&) { return d + "hard.mid"; }, Needs::HardLink},
#ifdef _WIN32
    {"dot backslash", [](const std::string& d, const std::string& f) { return d + ".\\" + f; }},
    {"forward slashes",
     [](const std::string& d, const std::string& f) {
         std::string path = d + f;
         std::replace(path.begin(), path.end(), '\\', '/');
         return path;
     }},
    {"trailing space", [](const std::string& d, const std::string& f) { return d + f + " "; }},
    {"trailing dot", [](const std::string& d, const std::string& f) { return d + f + "."; }},
    // The prefixes of long paths and of device paths, which the system
    // takes off; the same folder through another drive letter or a link.
    {"long path prefix", [](const std::string& d, const std::string& f) { return "\\\\?\\" + d + f; }},
    {"device prefix", [](const std::string& d, const std::string& f) { return "\\\\.\\" + d + f; }},
#ifdef MIVO_TEMP_DRIVE
    {"second drive",
     [](const std::string& d, const std::string& f) { return ThroughTemporaryFolderAlias(MIVO_TEMP_DRIVE ":", d) + f; }},
    {"folder link",
     [](const std::string& d, const std::string& f) {
         return ThroughTemporaryFolderAlias("C:\\" MIVO_TEMP_LINK, d) + f;
     }},
#endif
#else
    // Under Wine the temporary folder is on another drive than the working
    // folder, so there is no relative path to it.
    {"relative", [](const std::string& d, const std::string& f) { return Relative(d + f); }},
    {"folder link", [](const std::string& d, const std::string& f) { return d + "alias/" + f; }, Needs::FolderLink},
    {"file link", [](const std::string& d, const std::string&) { return d + "link.mid"; }, Needs::FileLink},
#endif
};

// Whether a spelling names the file on this system: letter case makes
// another name on POSIX systems, not on Windows.
bool NamesTheFile(const Spelling& spelling)
{
    return std::string(spelling.name) != "letter case" || kWindows;
}

// The rule itself: which spellings of Mivo_a.mid are that file.
TEST(SameFile, EverySpellingOfAPathIsThatFileAndNoOtherIs)
{
    for (const Spelling& spelling : kSpellings) {
        const TempDirectory dir;
        LayOut(dir, true, spelling, "Mivo_a.mid");
        const std::string folder = dir.Path("");
        platform::FileKeyMaker keys;
        const platform::FileKey output = keys.KeyOf(folder + "Mivo_a.mid");
        const std::string path = spelling.spell(folder, "Mivo_a.mid");
        EXPECT_EQ(platform::SameFile(keys.KeyOf(path), output), NamesTheFile(spelling)) << spelling.name << ": " << path;
        EXPECT_FALSE(platform::SameFile(keys.KeyOf(path), keys.KeyOf(folder + "a.mid"))) << spelling.name;
    }
}

// A missing file is known by its entry alone; its own spellings still meet.
TEST(SameFile, AMissingFileIsKnownByItsEntry)
{
    const TempDirectory dir;
    fs::create_directory(dir.Path("sub"));
    const std::string folder = dir.Path("");
    platform::FileKeyMaker keys;
    EXPECT_TRUE(platform::SameFile(keys.KeyOf(folder + "missing.mid"), keys.KeyOf(folder + "sub/../missing.mid")));
    EXPECT_FALSE(platform::SameFile(keys.KeyOf(folder + "missing.mid"), keys.KeyOf(folder + "sub/missing.mid")));
}

// What a run leaves: its text, every entry of the folder with its bytes
// (or, for a link, what it points to), and the output of the second entry,
// read through the name the run gave it.
struct RunResult {
    std::string text;
    std::map<std::string, std::string> folder;
    std::optional<std::string> secondOutput;

    friend bool operator==(const RunResult&, const RunResult&) = default;
};

std::ostream& operator<<(std::ostream& out, const RunResult& result)
{
    out << '"' << result.text << "\" with";
    for (const auto& [name, content] : result.folder) {
        out << ' ' << name << " (" << content.size() << " bytes)";
    }
    if (result.secondOutput) {
        out << ", the second output of " << result.secondOutput->size() << " bytes";
    }
    return out;
}

// The folder's own path is left out, so that cases in two folders compare.
std::map<std::string, std::string> FolderContents(const fs::path& root)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).generic_string();
        if (entry.is_symlink()) {
            std::string target = fs::read_symlink(entry.path()).generic_string();
            if (target.starts_with(root.generic_string())) {
                target = "<folder>" + target.substr(root.generic_string().size());
            }
            contents[name] = "link to " + target;
        } else if (entry.is_regular_file()) {
            contents[name] = AsString(ReadWholeFile(entry.path()).value_or(Bytes{}));
        } else {
            contents[name] = "folder";
        }
    }
    return contents;
}

// a.mid, then the spelling of name, converted with jobs files at once in a
// fresh folder.
RunResult RunCase(const Spelling& spelling, const std::string& name, bool oldOutput, std::size_t jobs)
{
    const TempDirectory dir;
    LayOut(dir, oldOutput, spelling, name);
    const std::vector<std::string> paths = {dir.Path("a.mid"), spelling.spell(dir.Path(""), name)};
    RunResult result;
    const RunOutcome outcome = ConvertAll(paths, AtJobs(jobs));
    result.text = outcome.fileError ? "file exception " + std::to_string(static_cast<int>(outcome.fileError->Cause()))
                                    : outcome.text;
    result.folder = FolderContents(fs::path(dir.Path("a.mid")).parent_path());
    if (const auto second = ReadWholeFile(MakeOutputPath(paths[1]))) {
        result.secondOutput = AsString(*second);
    }
    return result;
}

struct SpellingCase {
    const Spelling* spelling;
    std::string name;  // the file the second entry names: a.mid itself or its output
    bool oldOutput;
};

void PrintTo(const SpellingCase& c, std::ostream* out)
{
    *out << c.spelling->name << " of " << c.name << (c.oldOutput ? ", old output there" : "");
}

class SpelledTwice : public testing::TestWithParam<SpellingCase> {};

TEST_P(SpelledTwice, EveryJobCountGivesTheOutcomeOfOneAfterAnother)
{
    const SpellingCase& c = GetParam();
    const RunResult oneByOne = RunCase(*c.spelling, c.name, c.oldOutput, 1);
    for (const std::size_t jobs : {2, 8}) {
        EXPECT_EQ(RunCase(*c.spelling, c.name, c.oldOutput, jobs), oneByOne) << jobs << " jobs";
    }
}

// How a run of a.mid and then `spelling` of `name` (a.mid or its output)
// ends: a link or hard link that names the output under another name is an
// input the first entry's output may not replace; letter case on POSIX
// systems names a missing file; a trailing dot (Windows) fails the name
// rule, which trims white space only; every other spelling goes through.
std::string_view SecondEntryText(const Spelling& spelling, const std::string& name)
{
    const bool otherName = spelling.needs == Needs::HardLink || spelling.needs == Needs::FileLink;
    if (name == "Mivo_a.mid" && otherName) {
        return kCannotCreateText;
    }
    if (!NamesTheFile(spelling)) {
        return kFileNotFoundText;
    }
    if (std::string(spelling.name) == "trailing dot") {
        return kNotMidiNameText;
    }
    return kFinishedText;
}

// The second entry reads what one after another gives it: a.mid itself, or,
// where it names the first one's output, that new output, never the old one
// (which converts to itself). Both convert to the first entry's output. An
// output refused because another entry reads it leaves its name as it was.
TEST_P(SpelledTwice, TheSecondEntryReadsTheFirstOnesNewOutput)
{
    const SpellingCase& c = GetParam();
    const RunResult result = RunCase(*c.spelling, c.name, c.oldOutput, 2);
    const std::string_view text = SecondEntryText(*c.spelling, c.name);
    EXPECT_EQ(result.text, text) << result;
    if (text == kCannotCreateText) {
        const auto output = result.folder.find("Mivo_a.mid");
        EXPECT_EQ(output == result.folder.end() ? std::nullopt : std::optional(output->second),
                  c.oldOutput ? std::optional(AsString(kOldOutput)) : std::nullopt);
        return;
    }
    ASSERT_TRUE(result.folder.contains("Mivo_a.mid")) << result;
    EXPECT_EQ(result.folder.at("Mivo_a.mid"), kConvertedLargeSong);
    if (text == kFinishedText) {
        EXPECT_EQ(result.secondOutput, kConvertedLargeSong) << result;
    }
}

std::vector<SpellingCase> AllSpellingCases()
{
    std::vector<SpellingCase> cases;
    for (const Spelling& spelling : kSpellings) {
        for (const std::string name : {"a.mid", "Mivo_a.mid"}) {
            for (const bool oldOutput : {false, true}) {
                if (spelling.needs == Needs::HardLink && name == "Mivo_a.mid" && !oldOutput) {
                    continue;  // a hard link needs a file to name
                }
                cases.push_back({&spelling, name, oldOutput});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Spellings, SpelledTwice, testing::ValuesIn(AllSpellingCases()),
                         [](const testing::TestParamInfo<SpellingCase>& caseInfo) {
                             return TestNameFrom(std::string(caseInfo.param.spelling->name) + " " + caseInfo.param.name +
                                                 (caseInfo.param.oldOutput ? " over old output" : " no old output"));
                         });

#ifndef _WIN32
// "link/.." is the parent of the folder link points to, as the kernel walks
// it: that is where the input is read and its output written, and a file of
// the same name beside link is not touched.
class KernelResolution : public testing::Test {};

TEST_F(KernelResolution, DotDotAfterAFolderLinkLeadsOutOfTheFolderLinkedTo)
{
    const TempDirectory dir;
    fs::create_directories(dir.Path("other/inner"));
    fs::create_directory_symlink(dir.Path("other/inner"), dir.Path("link"));
    dir.Write("other/x.mid", WorkedSong());
    const Bytes unrelated = Filler(300, 'u');
    dir.Write("x.mid", unrelated);
    dir.Write("Mivo_x.mid", unrelated);
    const std::string path = dir.Path("link/../x.mid");
    EXPECT_EQ(ConvertAll(std::vector{path}, AtJobs(1)).text, kFinishedText);
    EXPECT_EQ(dir.Read("other/Mivo_x.mid"), ConvertedWorkedSong());
    EXPECT_EQ(dir.Read("other/x.mid"), WorkedSong());
    EXPECT_EQ(dir.Read("x.mid"), unrelated);
    EXPECT_EQ(dir.Read("Mivo_x.mid"), unrelated);
}
#endif

}  // namespace
}  // namespace mivo::test
