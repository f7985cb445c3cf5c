// Outputs never land on inputs: an output name that is a link or a hard link
// to the entry's own input, or to any other entry's input, earlier or later,
// is refused.
#include "JobCounts.h"
#include "TempDirectory.h"
#include "TestNames.h"
#include "WorkedSong.h"
#include "files/OutputNaming.h"
#include "run/ConversionRun.h"
#include "run/SameFileRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// A folder with a.mid and b.mid, then names made in it; the entries in list
// order and, for each, whether its output would be written over an input.
struct ProtectionCase {
    const char* what;
    void (*prepare)(const TempDirectory& dir);
    std::vector<std::string> entries;
    std::vector<bool> refused;
};

#ifndef _WIN32
void LinkOutputToOwnInput(const TempDirectory& dir)
{
    fs::create_symlink("a.mid", dir.Path("Mivo_a.mid"));
}

void LinkFolderOfOutputToItself(const TempDirectory& dir)
{
    fs::create_directory_symlink(dir.Path(""), dir.Path("alias"));
    fs::create_symlink("alias/a.mid", dir.Path("Mivo_a.mid"));
}

#endif

void HardLinkOutputToOwnInput(const TempDirectory& dir)
{
    fs::create_hard_link(dir.Path("a.mid"), dir.Path("Mivo_a.mid"));
}

void HardLinkOutputToB(const TempDirectory& dir)
{
    fs::create_hard_link(dir.Path("b.mid"), dir.Path("Mivo_a.mid"));
}


void OldOutput(const TempDirectory& dir)
{
    dir.Write("Mivo_a.mid", WorkedSong());
}

#ifndef _WIN32
void LinkOutputToB(const TempDirectory& dir)
{
    fs::create_symlink("b.mid", dir.Path("Mivo_a.mid"));
}
#endif

void Nothing(const TempDirectory&) {}

const ProtectionCase kProtectionCases[] = {
#ifndef _WIN32
    {"an output linked to its own input", LinkOutputToOwnInput, {"a.mid"}, {true}},
    {"an output linked to an earlier input", LinkOutputToB, {"b.mid", "a.mid"}, {false, true}},
    {"an output linked through a folder link to its own input", LinkFolderOfOutputToItself, {"a.mid"}, {true}},
#endif
    {"an output hard linked to its own input", HardLinkOutputToOwnInput, {"a.mid"}, {true}},
    {"an output hard linked to an earlier input", HardLinkOutputToB, {"b.mid", "a.mid"}, {false, true}},
    {"an output hard linked to an input listed before under both names", HardLinkOutputToB,
     {"Mivo_a.mid", "b.mid", "a.mid"}, {false, false, true}},
    // Under its own name an earlier input is an old output, replaced as any is.
    {"an old output that is an earlier entry's input", OldOutput, {"Mivo_a.mid", "a.mid"}, {false, false}},
    {"an old output listed again", OldOutput, {"a.mid", "Mivo_a.mid", "a.mid", "./Mivo_a.mid", "a.mid"},
     {false, false, false, false, false}},
    // A later entry's input under another name is refused as an earlier one
    // is: its file would change under it, or lose its tie to the output.
    {"an output hard linked to a later input", HardLinkOutputToB, {"a.mid", "b.mid"}, {true, false}},
#ifndef _WIN32
    {"an output linked to a later input", LinkOutputToB, {"a.mid", "b.mid"}, {true, false}},
#endif
    // Under its own name a later input is read once the earlier entry has
    // written it, one after another as at once.
    {"an output that is a later entry's input", OldOutput, {"a.mid", "Mivo_a.mid"}, {false, false}},
    {"an old output of its own", OldOutput, {"a.mid"}, {false}},
    {"no output yet", Nothing, {"a.mid", "b.mid"}, {false, false}},
};

class OutputOverAnInput : public testing::TestWithParam<ProtectionCase> {
protected:
    void SetUp() override
    {
        dir_.Write("a.mid", WorkedSong());
        dir_.Write("b.mid", WorkedSong());
        GetParam().prepare(dir_);
    }

    TempDirectory dir_;
};

TEST_P(OutputOverAnInput, IsToldBeforeTheOutputIsOpened)
{
    const ProtectionCase& c = GetParam();
    std::vector<std::string> paths;
    for (const std::string& entry : c.entries) {
        paths.push_back(dir_.Path(entry));
    }
    InputProtection protection(paths);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(protection.OutputWouldOverwriteAnInput(i), c.refused[i]) << c.entries[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Links, OutputOverAnInput, testing::ValuesIn(kProtectionCases),
                         [](const testing::TestParamInfo<ProtectionCase>& caseInfo) { return TestNameFrom(caseInfo.param.what); });

// The run refuses such an output as one it cannot create, before anything
// is written, and stops there: the input keeps its bytes at any job count.
class RunOverAnInput : public testing::TestWithParam<std::size_t> {};

TEST_P(RunOverAnInput, RefusesTheOutputAndLeavesEveryInputAsItWas)
{
    for (const ProtectionCase& c : kProtectionCases) {
        if (std::find(c.refused.begin(), c.refused.end(), true) == c.refused.end()) {
            continue;
        }
        const TempDirectory dir;
        const Bytes other = SingleTrack({0x00, 0x90, 0x3C, 0x20, 0x00, 0xFF, 0x2F, 0x00});
        dir.Write("a.mid", WorkedSong());
        dir.Write("b.mid", other);
        c.prepare(dir);
        std::vector<std::string> paths;
        for (const std::string& entry : c.entries) {
            paths.push_back(dir.Path(entry));
        }
        paths.push_back(dir.Path("later.mid"));
        dir.Write("later.mid", WorkedSong());
        EXPECT_EQ(ConvertAll(paths, AtJobs(GetParam())).text, kCannotCreateText) << c.what;
        EXPECT_EQ(dir.Read("a.mid"), WorkedSong()) << c.what;
        EXPECT_EQ(dir.Read("b.mid"), other) << c.what;
        EXPECT_FALSE(dir.Exists("Mivo_later.mid")) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, RunOverAnInput, testing::Values(1, 2, 8));

}  // namespace
}  // namespace mivo::test
