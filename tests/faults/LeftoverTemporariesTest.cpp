// Temporaries a killed run left beside its outputs: a later run that writes
// in their folder removes them, and only them. A temporary another running
// program holds (locked, as a writer holds its own), one written to a moment
// ago (a writer's between its creation and its lock), a file of the user's
// that merely looks alike, and the leftovers of a folder the run does not
// write all stay.
#include "FaultFixture.h"

#include "TextsAndLimits.h"
#include "platform/TemporaryName.h"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class LeftoverTemporaries : public FaultTestAtJobs {
protected:
    // A file in the temporary directory, last written an hour ago.
    std::string Stale(const std::string& name) const
    {
        const std::string path = dir_.Write(name, Filler(1000, 't'));
        const std::time_t hourAgo = std::time(nullptr) - 3600;
        const utimbuf times{hourAgo, hourAgo};
        EXPECT_EQ(::utime(path.c_str(), &times), 0);
        return path;
    }
};

TEST_P(LeftoverTemporaries, ARunRemovesThoseNoProgramHoldsInTheFoldersItWrites)
{
    // Process numbers beyond any the system gives (pid_max is at most 2^22).
    const std::string leftOver = Stale(platform::TemporaryName(9'000'001, 0));
    const std::string leftOverToo = Stale(platform::TemporaryName(9'000'002, 17));
    const std::string held = Stale(platform::TemporaryName(9'000'003, 0));
    const std::string fresh = dir_.Write(platform::TemporaryName(9'000'004, 0), Filler(1000, 't'));
    const std::string alike = Stale(std::string(kTemporaryPrefix) + "notes" + std::string(kTemporarySuffix));
    fs::create_directory(dir_.Path("elsewhere"));
    const std::string elsewhere = Stale("elsewhere/" + platform::TemporaryName(9'000'005, 0));
    const LockHolder holder(held);
    ASSERT_TRUE(holder.Holding());

    const std::vector<std::string> inputs = {Input("a.mid", WorkedSong()), Input("b.mid", WorkedSong())};
    dir_.Write("Mivo_b.mid", Filler(300, 'o'));
    const RunOutcome outcome = Run(inputs);
    EXPECT_EQ(outcome.text, kFinishedText);
    ExpectOutput("a.mid", ConvertedWorkedSong());
    ExpectOutput("b.mid", ConvertedWorkedSong());

    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_FALSE(fs::exists(leftOverToo));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(alike));
    EXPECT_TRUE(fs::exists(elsewhere));
    ExpectInputsUnchanged();
}

// A run that stops at a failing file has written in the folders up to it.
TEST_P(LeftoverTemporaries, ARunThatFailsRemovesThemAsFarAsItWent)
{
    fs::create_directory(dir_.Path("before"));
    fs::create_directory(dir_.Path("after"));
    const std::string before = Stale("before/" + platform::TemporaryName(9'000'001, 0));
    const std::string after = Stale("after/" + platform::TemporaryName(9'000'001, 1));
    const std::vector<std::string> inputs = {Input("before/a.mid", WorkedSong()), Input("bad.txt", WorkedSong()),
                                             Input("after/z.mid", WorkedSong())};
    const RunOutcome outcome = Run(inputs);
    EXPECT_EQ(outcome.text, kNotMidiNameText);
    EXPECT_FALSE(fs::exists(before));
    EXPECT_TRUE(fs::exists(after));
}

INSTANTIATE_TEST_SUITE_P(Run, LeftoverTemporaries, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
