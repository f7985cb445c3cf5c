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

TEST(AdmitPath, TheLimitHoldsForThePathAndForItsFullForm)
{
    TempDirectory dir;
    const std::string base = dir.Path("");
    // Paths of exactly one byte under the limit, and at the limit.
    const std::string fits = base + std::string(kMaxPathBytes - 1 - base.size(), 'a');
    const std::string atLimit = fits + "a";
    EXPECT_EQ(AdmitPath(fits), fits);
    EXPECT_EQ(AdmitPath(atLimit), std::nullopt);
    // Short as written, but too long once made absolute.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(base);
    EXPECT_EQ(AdmitPath(std::string(kMaxPathBytes - base.size(), 'b')), std::nullopt);
    std::filesystem::current_path(previous);
#ifndef _WIN32
    // A directory that does not exist has no volume to ask. (Windows names
    // the volume of a path that does not exist yet; the open then fails.)
    EXPECT_EQ(AdmitPath(dir.Path("missing/a.mid")), std::nullopt);
#endif
}

}  // namespace
}  // namespace mivo::test
