// The file rules Windows has of its own, through the run as the shell calls
// it: a file held open by another program, both separators, a missing
// folder, and folders where files are expected. The path limit is the same
// everywhere and tested with the run (tests/engine/).
#include "BackDated.h"
#include "JobCounts.h"
#include "MidiBytes.h"
#include "TempDirectory.h"
#include "TextsAndLimits.h"
#include "platform/TemporaryName.h"
#include "WorkedSong.h"
#include "platform/PathRules.h"
#include "run/ConversionRun.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

const Bytes kSong = WorkedSong();
const Bytes kConvertedSong = ConvertedWorkedSong();

// mivo-hold-open, built beside this program.
std::string HelperPath()
{
    std::vector<char> self(MAX_PATH);
    const DWORD length = ::GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
    return (fs::path(std::string(self.data(), length)).parent_path() / "mivo-hold-open.exe").string();
}

// Another process that holds a file open without sharing until destroyed.
class OpenElsewhere {
public:
    explicit OpenElsewhere(const std::string& path)
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childOut = nullptr;
        HANDLE childIn = nullptr;
        if (!::CreatePipe(&fromChild_, &childOut, &inherit, 0) || !::CreatePipe(&childIn, &toChild_, &inherit, 0)) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        ::SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        std::string commandLine;
        for (const std::string& word : {HelperPath(), path}) {
            commandLine.append(commandLine.empty() ? "\"" : " \"").append(word).append("\"");
        }
        const BOOL started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                              &startup, &process_);
        ::CloseHandle(childOut);
        ::CloseHandle(childIn);
        if (!started) {
            ADD_FAILURE() << "cannot start " << commandLine;
            return;
        }
        char reply[8] = {};
        DWORD got = 0;
        holding_ = ::ReadFile(fromChild_, reply, 5, &got, nullptr) && std::string(reply, got) == "held\n";
    }

    ~OpenElsewhere()
    {
        ::CloseHandle(toChild_);  // the helper's input ends: it lets go and exits
        if (process_.hProcess != nullptr) {
            ::WaitForSingleObject(process_.hProcess, 30000);
            ::CloseHandle(process_.hProcess);
            ::CloseHandle(process_.hThread);
        }
        ::CloseHandle(fromChild_);
    }
    OpenElsewhere(const OpenElsewhere&) = delete;
    OpenElsewhere& operator=(const OpenElsewhere&) = delete;

    [[nodiscard]] bool Holding() const { return holding_; }

private:
    HANDLE fromChild_ = nullptr;
    HANDLE toChild_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

class WindowsFileRules : public testing::TestWithParam<std::size_t> {
protected:
    void TearDown() override
    {
        fs::current_path(startFolder_);
    }

    // Runs the batch first.mid, path, last.mid and expects it to stop at path
    // with text: first.mid converted, last.mid not.
    void ExpectBatchStopsWith(const std::string& path, std::string_view text)
    {
        const std::vector<std::string> paths = {dir.Write("first.mid", kSong), path, dir.Write("last.mid", kSong)};
        EXPECT_EQ(ConvertAll(paths, AtJobs(GetParam())).text, text);
        EXPECT_EQ(dir.Read("Mivo_first.mid"), kConvertedSong);
        EXPECT_FALSE(dir.Exists("Mivo_last.mid"));
    }

    void ExpectNoTemporaries() const
    {
        for (const auto& entry : fs::directory_iterator(dir.Path(""))) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(kTemporaryPrefix)) << entry.path();
        }
    }

    [[nodiscard]] std::string Converted(const std::string& path) const
    {
        return ConvertAll(std::vector{path}, AtJobs(GetParam())).text;
    }

    // The path of a name in the temporary folder that has exactly bytes bytes.
    [[nodiscard]] std::string PathOfLength(std::size_t bytes) const
    {
        const std::size_t rootBytes = dir.Path("").size();
        EXPECT_GT(bytes, rootBytes + 4);
        return dir.Path(std::string(bytes - rootBytes - 4, 'p') + ".mid");
    }

    TempDirectory dir;

private:
    fs::path startFolder_ = fs::current_path();
};

TEST_P(WindowsFileRules, AnInputOpenInAnotherProgramCannotBeOpened)
{
    const std::string input = dir.Write("held.mid", kSong);
    const OpenElsewhere other(input);
    ASSERT_TRUE(other.Holding());
    ExpectBatchStopsWith(input, kCannotOpenText);
    EXPECT_FALSE(dir.Exists("Mivo_held.mid"));
}

TEST_P(WindowsFileRules, AnOutputOpenInAnotherProgramCannotBeCreated)
{
    const std::string input = dir.Write("busy.mid", kSong);
    dir.Write("Mivo_busy.mid", Filler(10));
    {
        const OpenElsewhere other(dir.Path("Mivo_busy.mid"));
        ASSERT_TRUE(other.Holding());
        ExpectBatchStopsWith(input, kCannotCreateText);
    }
    EXPECT_EQ(dir.Read("Mivo_busy.mid"), Filler(10));
    ExpectNoTemporaries();
}

// An old output that is read-only, hidden or system is refused, as creating
// over it always was, and keeps its bytes and attributes; an ordinary one is
// replaced by the move and keeps its archive attribute. No temporary stays.
TEST_P(WindowsFileRules, AnOldOutputIsReplacedUnlessItIsReadOnlyHiddenOrSystem)
{
    for (const DWORD attribute : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
        SCOPED_TRACE(attribute);
        const std::string input = dir.Write("kept.mid", kSong);
        const std::string old = dir.Write("Mivo_kept.mid", Filler(10));
        ASSERT_TRUE(::SetFileAttributesA(old.c_str(), attribute));
        ExpectBatchStopsWith(input, kCannotCreateText);
        EXPECT_NE(::GetFileAttributesA(old.c_str()) & attribute, 0u);
        ::SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(dir.Read("Mivo_kept.mid"), Filler(10));
        ExpectNoTemporaries();
        fs::remove(old);
    }
    const std::string input = dir.Write("plain.mid", kSong);
    const std::string old = dir.Write("Mivo_plain.mid", Filler(10));
    ASSERT_TRUE(::SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(Converted(input), kFinishedText);
    EXPECT_EQ(dir.Read("Mivo_plain.mid"), kConvertedSong);
    EXPECT_NE(::GetFileAttributesA(old.c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
    ExpectNoTemporaries();
}

// The program once knew only the backslash as a separator, and gave
// C:/music/a.mid the output name Mivo_C:/music/a.mid.
TEST_P(WindowsFileRules, SlashesAndBackslashesBothSeparateFolders)
{
    std::string slashed = dir.Write("song.mid", kSong);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_EQ(Converted(slashed), kFinishedText);
    EXPECT_EQ(dir.Read("Mivo_song.mid"), kConvertedSong);
    // The last separator of either kind ends the folder.
    fs::create_directory(dir.Path("sub"));
    const std::string mixed = dir.Path("") + "sub/" + "mixed.mid";
    dir.Write("sub\\mixed.mid", kSong);
    EXPECT_EQ(Converted(mixed), kFinishedText);
    EXPECT_EQ(dir.Read("sub\\Mivo_mixed.mid"), kConvertedSong);
}

// ASCII names: as many UTF-16 units as bytes.
TEST_P(WindowsFileRules, APathOf260UnitsIsRefusedAndOneOf259Opens)
{
    const std::string tooLong = PathOfLength(kMaxPathUnits);
    dir.Write(fs::path(tooLong).filename().string(), kSong);
    ExpectBatchStopsWith(tooLong, kCannotOpenText);
    // One byte shorter opens; only its output name is then too long.
    const std::string longest = PathOfLength(kMaxPathUnits - 1);
    dir.Write(fs::path(longest).filename().string(), kSong);
    ExpectBatchStopsWith(longest, kCannotCreateText);
}

// The temporary's name is longer than the output's: a device-spelled output
// that fits the limit can have a temporary beside it that does not, and that
// temporary needs the long form of the same folder, not of a server's share.
TEST_P(WindowsFileRules, ADeviceSpelledOutputNearTheLimitGetsItsTemporary)
{
    const std::string devicePrefix = "\\\\.\\";
    const std::string outputName = "Mivo_a.mid";
    const std::size_t rootBytes = dir.Path("").size();
    // The output's path is 258 units: two short of the limit, and the
    // temporary's longer name takes its path past it.
    const std::size_t folderBytes = kMaxPathUnits - 2 - devicePrefix.size() - rootBytes - 1 - outputName.size();
    ASSERT_GE(devicePrefix.size() + rootBytes + folderBytes + 1 + platform::TemporaryName(1, 0).size(), kMaxPathUnits);
    const std::string folder = dir.Path(std::string(folderBytes, 'f'));
    fs::create_directory(folder);
    dir.Write(fs::path(folder).filename().string() + "\\a.mid", kSong);
    EXPECT_EQ(Converted(devicePrefix + folder + "\\a.mid"), kFinishedText);
    EXPECT_EQ(dir.Read(fs::path(folder).filename().string() + "\\" + outputName), kConvertedSong);
}

TEST_P(WindowsFileRules, AShortRelativePathWhoseFullFormIsTooLongIsRefused)
{
    // The working folder leaves exactly 260 units for "\a.mid".
    const std::size_t rootBytes = dir.Path("").size();
    const std::string deep = dir.Path(std::string(kMaxPathUnits - rootBytes - 6, 'd'));
    fs::create_directory(deep);
    dir.Write(fs::path(deep).filename().string() + "\\a.mid", kSong);
    fs::current_path(deep);
    ExpectBatchStopsWith("a.mid", kCannotOpenText);
}

TEST_P(WindowsFileRules, AFileInAMissingFolderCannotBeOpened)
{
    ExpectBatchStopsWith(dir.Path("no-such-folder\\a.mid"), kCannotOpenText);
    ExpectBatchStopsWith(dir.Path("missing.mid"), kFileNotFoundText);
}

TEST_P(WindowsFileRules, FoldersAreNeitherInputsNorOutputs)
{
    fs::create_directory(dir.Path("folder.mid"));
    ExpectBatchStopsWith(dir.Path("folder.mid"), kCannotOpenText);
    const std::string input = dir.Write("a.mid", kSong);
    fs::create_directory(dir.Path("Mivo_a.mid"));
    ExpectBatchStopsWith(input, kCannotCreateText);
    EXPECT_TRUE(fs::is_directory(dir.Path("Mivo_a.mid")));
}

// A run removes from the folder it writes the temporaries of the program's
// name that no process has open and that nothing wrote to lately: one
// another program holds open, one written a moment ago, and a file of the
// user's that merely looks alike all stay.
TEST_P(WindowsFileRules, ARunRemovesLeftoverTemporariesNoProcessHasOpen)
{
    const auto temporary = [this](const std::string& name, bool stale) {
        const std::string path = dir.Write(name, Filler(100));
        if (stale) {
            BackDate(path);
        }
        return path;
    };
    const std::string leftOver = temporary(platform::TemporaryName(9000001, 0), true);
    const std::string held = temporary(platform::TemporaryName(9000002, 0), true);
    const std::string fresh = temporary(platform::TemporaryName(9000003, 0), false);
    const std::string alike = temporary(std::string(kTemporaryPrefix) + "notes" + std::string(kTemporarySuffix), true);
    {
        const OpenElsewhere other(held);
        ASSERT_TRUE(other.Holding());
        EXPECT_EQ(Converted(dir.Write("a.mid", kSong)), kFinishedText);
    }
    EXPECT_EQ(dir.Read("Mivo_a.mid"), kConvertedSong);
    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(alike));
}

INSTANTIATE_TEST_SUITE_P(Run, WindowsFileRules, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
