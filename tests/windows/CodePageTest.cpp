// Japanese file names through the run in the code page the process has:
// built once with the manifest (UTF-8) and once without it, and run with a
// Japanese locale, where Windows (and Wine) give code page 932. Names are
// written here as UTF-16 and turned into the process's ANSI bytes, as the
// shell turns dropped names into engine paths.
#include "MidiBytes.h"
#include "TextsAndLimits.h"
#include "WholeFile.h"
#include "WorkedSong.h"
#include "files/DroppedPaths.h"
#include "platform/File.h"
#include "platform/win32/WideText.h"
#include "platform/PathRules.h"
#include "run/ConversionRun.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

const Bytes kSong = WorkedSong();
const Bytes kConvertedSong = ConvertedWorkedSong();

// What the engine is given for a name: its bytes in the ANSI code page.
std::string EnginePath(const fs::path& path)
{
    return platform::Narrowed(CP_ACP, path.wstring());
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder, named and handled in UTF-16 only.
class WideTempFolder {
public:
    WideTempFolder()
    {
        std::random_device random;
        root_ = fs::temp_directory_path() / (L"mivo-cp-" + std::to_wstring(random()));
        fs::create_directory(root_);
    }
    ~WideTempFolder() { fs::remove_all(root_); }
    WideTempFolder(const WideTempFolder&) = delete;
    WideTempFolder& operator=(const WideTempFolder&) = delete;

    [[nodiscard]] const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

TEST(CodePage, IsTheOneThisProgramWasBuiltToRunUnder)
{
    // Anything else (1252 for a C locale) would not hold these names at all.
    EXPECT_EQ(::GetACP(), static_cast<UINT>(MIVO_EXPECTED_CODE_PAGE));
}

TEST(CodePage, JapaneseNamesConvertBesideTheInput)
{
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* output;
    };
    // ソ and 表 end in the byte of a backslash in code page 932; ッ ends in
    // 0x83, which code page 932 takes for a lead byte, in UTF-8.
    const Case table[] = {
        {L"曲", L"ソング.mid", L"Mivo_ソング.mid"},
        {L"ソ", L"表.MID", L"Mivo_表.mid"},
        {L"ッ", L"x.mid", L"Mivo_x.mid"},
        {L"表 示", L"ドレミ 表.Mid", L"Mivo_ドレミ 表.mid"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(EnginePath(c.name));
        const WideTempFolder dir;
        const fs::path folder = dir.Root() / c.folder;
        fs::create_directory(folder);
        WriteFile(folder / c.name, kSong);
        const std::string input = EnginePath(folder / c.name);
        // One file a run: one worker is all it can use.
        EXPECT_EQ(ConvertAll(std::vector{input}, {.jobs = RunJobs::Exactly(1)}).text, kFinishedText);
        EXPECT_EQ(ReadWholeFile(folder / c.output), kConvertedSong);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
}

// Converts the one path and returns the run's text.
MessageText ConvertOne(const std::string& input)
{
    return ConvertAll(std::vector{input}).text;
}

// A path under root of exactly units UTF-16 units, all Japanese below root
// and ending in ".mid", its folders made. No name has more than 60
// characters: Wine keeps a name in UTF-8 on the Unix side, where 255 bytes
// is the most a name may have.
fs::path JapanesePathOfUnits(const fs::path& root, std::size_t units)
{
    std::wstring path = root.wstring();
    while (units - path.size() > 65) {
        path += L"\\" + std::wstring(60, L'曲');
    }
    path += L"\\" + std::wstring(units - path.size() - 5, L'曲') + L".mid";
    fs::create_directories(fs::path(path).parent_path());
    return path;
}

TEST(CodePage, TheLimitCountsUtf16UnitsAsTheSystemDoes)
{
    const WideTempFolder dir;
    // About 130 characters: within the limit, and 260 bytes and more in UTF-8.
    const fs::path within = JapanesePathOfUnits(dir.Root(), 130);
    WriteFile(within, kSong);
    EXPECT_EQ(ConvertOne(EnginePath(within)), kFinishedText);
    EXPECT_EQ(ReadWholeFile(within.parent_path() / (L"Mivo_" + within.filename().wstring())), kConvertedSong);
    // One unit under the limit opens; only its output's name is then too long.
    const fs::path longest = JapanesePathOfUnits(dir.Root(), kMaxPathUnits - 1);
    WriteFile(longest, kSong);
    EXPECT_EQ(ConvertOne(EnginePath(longest)), kCannotCreateText);
    // At the limit: refused before it is opened.
    const fs::path tooLong = JapanesePathOfUnits(dir.Root(), kMaxPathUnits);
    WriteFile(tooLong, kSong);
    EXPECT_EQ(ConvertOne(EnginePath(tooLong)), kCannotOpenText);
}

// In code page 932 ソ ends in the byte of a backslash: a dropped folder of
// that name still gets a separator of its own before its files' names.
TEST(CodePage, AFolderWhoseNameEndsInABackslashByteIsExpanded)
{
    const WideTempFolder dir;
    const fs::path folder = dir.Root() / L"ソ";
    fs::create_directories(folder / L"表");
    WriteFile(folder / L"ソング.mid", kSong);
    WriteFile(folder / L"表" / L"ッ.MID", kSong);
    WriteFile(folder / L"表" / L"Mivo_ッ.mid", kSong);
    const std::vector<std::string> expected = {EnginePath(folder / L"ソング.mid"), EnginePath(folder / L"表" / L"ッ.MID")};
    for (const std::string& dropped : {EnginePath(folder), EnginePath(folder) + "\\"}) {
        SCOPED_TRACE(dropped);
        const ExpandResult result = ExpandDroppedPaths({dropped});
        EXPECT_EQ(result.outcome, ExpandOutcome::Complete);
        EXPECT_EQ(result.paths, expected);
    }
}

TEST(CodePage, AFileErrorShowsThePathInUtf8)
{
    const std::wstring path = L"C:\\曲\\ソング.mid";
    EXPECT_EQ(platform::FileErrorText(FileErrorCause::AccessDenied, platform::Narrowed(CP_ACP, path)),
              "Access to " + platform::Narrowed(CP_UTF8, path) + " was denied.");
}

}  // namespace
}  // namespace mivo::test
