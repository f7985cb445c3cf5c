#include "TempDirectory.h"
#include "TextsAndLimits.h"
#include "platform/PathRules.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mivo::test {
namespace {

using platform::AdmitPath;
using platform::FullPathOf;

TEST(FullPathOf, NormalisesLexically)
{
    struct Case {
        std::string in, out;
    };
    const Case table[] = {
#ifdef _WIN32
        {"C:\\a\\b\\c.mid", "C:\\a\\b\\c.mid"},
        {"C:\\a\\.\\b\\..\\c.mid", "C:\\a\\c.mid"},
        {"C:/a/b/c.mid", "C:\\a\\b\\c.mid"},  // the system writes its own separator
        {"C:\\..\\a", "C:\\a"},
        {"C:\\", "C:\\"},
#else
        {"/a/b/c.mid", "/a/b/c.mid"}, {"/a/./b/../c.mid", "/a/c.mid"}, {"//a///b//", "/a/b"},
        {"/../a", "/a"},              {"/", "/"},                      {"/a/..", "/"},
#endif
    };
    for (const Case& c : table) {
        EXPECT_EQ(FullPathOf(c.in), c.out) << c.in;
    }
}

TEST(FullPathOf, ARelativePathStartsAtTheWorkingDirectory)
{
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(FullPathOf("x/../y.mid"), cwd + platform::kPathSeparator + "y.mid");
}

#ifdef _WIN32
// Counted in UTF-16 units; the ASCII paths here have as many as bytes.
constexpr std::size_t kPathLimit = kMaxPathUnits;
#else
constexpr std::size_t kPathLimit = kMaxPathBytes;
#endif

// base followed by ASCII names to exactly length bytes, no name longer than
// 200 bytes, so that only the length of the whole can exceed a limit.
std::string AsciiPathOfLength(const std::string& base, std::size_t length)
{
    std::string path = base;
    while (length - path.size() > 201) {
        path += std::string(200, 'p') + platform::kPathSeparator;
    }
    return path + std::string(length - path.size(), 'q');
}

TEST(AdmitPath, TheLimitHoldsForThePathAndForItsFullForm)
{
    TempDirectory dir;
    const std::string base = dir.Path("");
    // Paths of exactly one unit under the limit, and at the limit, in
    // folders that exist, so that their volume answers.
    const std::string fits = AsciiPathOfLength(base, kPathLimit - 1);
    const std::string atLimit = fits + "a";
    std::filesystem::create_directories(std::filesystem::path(fits).parent_path());
    EXPECT_EQ(AdmitPath(fits), fits);
    EXPECT_EQ(AdmitPath(atLimit), std::nullopt);
    // Short as written, but too long once made absolute.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(base);
    EXPECT_EQ(AdmitPath(AsciiPathOfLength("", kPathLimit - base.size())), std::nullopt);
    std::filesystem::current_path(previous);
#ifndef _WIN32
    // A directory that does not exist has no volume to ask. (Windows names
    // the volume of a path that does not exist yet; the open then fails.)
    EXPECT_EQ(AdmitPath(dir.Path("missing/a.mid")), std::nullopt);
#endif
}

#ifndef _WIN32
TEST(AdmitPath, NoNameMayBeLongerThanTheSystemAllows)
{
    TempDirectory dir;
    const std::string longest = dir.Path(std::string(kMaxNameBytes - 4, 'n') + ".mid");
    EXPECT_EQ(AdmitPath(longest), longest);
    EXPECT_EQ(AdmitPath(dir.Path(std::string(kMaxNameBytes - 3, 'n') + ".mid")), std::nullopt);
    // A folder's name as well as the file's.
    EXPECT_EQ(AdmitPath(dir.Path(std::string(kMaxNameBytes + 1, 'f') + "/a.mid")), std::nullopt);
}
#endif

}  // namespace
}  // namespace mivo::test
