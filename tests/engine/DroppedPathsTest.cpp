// Dropped folders expanded into the MIDI files of their trees, and the rest
// of a drop kept as it is, in drop order.
#include "TempDirectory.h"
#include "TestNames.h"
#include "TextsAndLimits.h"
#include "files/DroppedPaths.h"
#include "platform/PathRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// A tree of files and folders in a temporary directory, named by paths
// relative to it with "/" between names; a trailing "/" makes a folder.
class Tree {
public:
    // An entry such as "d/x.mid/" loses its last slash and becomes a folder; anything else becomes
    // an empty file, which is enough because the expansion picks files by name.
    explicit Tree(const std::vector<std::string>& entries)
    {
        for (const std::string& entry : entries) {
            if (entry.ends_with('/')) {
                fs::create_directories(Path(entry.substr(0, entry.size() - 1)));
            } else {
                fs::create_directories(fs::path(Path(entry)).parent_path());
                dir_.Write(Native(entry), {});
            }
        }
    }

    // The engine path of a relative name, as the expansion forms it.
    [[nodiscard]] std::string Path(const std::string& relative) const { return dir_.Path("") + Native(relative); }

    [[nodiscard]] std::vector<std::string> Paths(const std::vector<std::string>& relatives) const
    {
        std::vector<std::string> paths;
        for (const std::string& relative : relatives) {
            paths.push_back(Path(relative));
        }
        return paths;
    }

private:
    static std::string Native(std::string relative)
    {
        std::replace(relative.begin(), relative.end(), '/', platform::kPathSeparator);
        return relative;
    }

    TempDirectory dir_;
};

struct ExpandCase {
    const char* what;
    std::vector<std::string> tree;
    std::vector<std::string> dropped;
    std::vector<std::string> listed;
};

void PrintTo(const ExpandCase& c, std::ostream* out)
{
    *out << c.what;
}

// In byte order capitals come before small letters: C (0x43), Z (0x5A), a (0x61), so C.MID leads
// and subfolder B precedes a. Within a, its own 2.mid and 4.mid come before the file of a/b. The
// Mivo_ prefix is matched with its letter case, and just for files found inside a folder: a
// dropped Mivo_f.mid stays. Dropping e twice lists its file twice.
const ExpandCase kExpandCases[] = {
    {"a folder's files in byte order, then each subfolder depth first",
     {"d/b.mid", "d/a.mid", "d/Z.mid", "d/C.MID", "d/z/1.mid", "d/a/4.mid", "d/a/b/3.mid", "d/a/2.mid",
      "d/B/5.mid"},
     {"d"},
     {"d/C.MID", "d/Z.mid", "d/a.mid", "d/b.mid", "d/B/5.mid", "d/a/2.mid", "d/a/4.mid", "d/a/b/3.mid",
      "d/z/1.mid"}},
    {"only names ending in .mid in any letter case",
     {"d/a.txt", "d/a.midi", "d/mid", "d/b.mid.txt", "d/c.MiD", "d/e.Mid", "d/x.mid/", "d/x.mid/in.mid"},
     {"d"},
     {"d/c.MiD", "d/e.Mid", "d/x.mid/in.mid"}},
    {"the program's outputs left out, but not a folder of that name",
     {"d/Mivo_a.mid", "d/a.mid", "d/mivo_b.mid", "d/Mivo_dir/c.mid", "d/Mivo_dir/Mivo_c.mid"},
     {"d"},
     {"d/a.mid", "d/mivo_b.mid", "d/Mivo_dir/c.mid"}},
    {"files and folders keep their drop order, and files pass as they are",
     {"f.mid", "d/1.mid", "e/2.mid", "note.txt", "Mivo_f.mid"},
     {"e", "note.txt", "f.mid", "d", "missing.mid", "Mivo_f.mid", "e"},
     {"e/2.mid", "note.txt", "f.mid", "d/1.mid", "missing.mid", "Mivo_f.mid", "e/2.mid"}},
    {"a folder without MIDI files gives nothing", {"d/sub/", "d/a.txt"}, {"d", "d/sub"}, {}},
    {"a folder given with a trailing separator", {"d/a.mid"}, {"d/"}, {"d/a.mid"}},
#ifndef _WIN32
    // Bytes from 0x80 up come after every ASCII name, as unsigned bytes.
    {"names beyond ASCII sort as unsigned bytes", {"d/曲.mid", "d/z.mid", "d/~.mid"}, {"d"},
     {"d/z.mid", "d/~.mid", "d/曲.mid"}},
#endif
};

class ExpandDropped : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandDropped, ListsTheTreeInOrder)
{
    const ExpandCase& c = GetParam();
    const Tree tree(c.tree);
    const ExpandResult result = ExpandDroppedPaths(tree.Paths(c.dropped));
    EXPECT_EQ(result.outcome, ExpandOutcome::Complete);
    EXPECT_EQ(result.paths, tree.Paths(c.listed));
}

// GoogleTest wants names of letters, digits and underscores that differ within the suite, so each
// description is turned into a name, and two cases must not end up with the same one.
INSTANTIATE_TEST_SUITE_P(Cases, ExpandDropped, testing::ValuesIn(kExpandCases),
                         [](const testing::TestParamInfo<ExpandCase>& caseInfo) { return TestNameFrom(caseInfo.param.what); });

// One folder of files dropped many times, beside single files: the limit
// counts every path of the expanded drop.
class ExpandLimit : public testing::Test {
protected:
    static constexpr std::size_t kFolderFiles = 1000;

    // The files are made anew for each test, since each gets its own fixture object. Dropping one
    // folder of 1000 files repeatedly reaches the limit without creating that many files.
    ExpandLimit()
    {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < kFolderFiles; ++i) {
            entries.push_back("d/" + std::to_string(i) + ".mid");
        }
        tree_ = std::make_unique<Tree>(entries);
    }

    // The folder as many times as fits in count paths, then single paths.
    [[nodiscard]] std::vector<std::string> DropOf(std::size_t count) const
    {
        // For a count of 2500 this gives the folder twice and then 500 single paths: 502 dropped
        // entries that expand to 2500 paths. single.mid is not on disk and need not be, as a path
        // that is no folder passes unchanged.
        std::vector<std::string> dropped(count / kFolderFiles, tree_->Path("d"));
        dropped.resize(dropped.size() + count % kFolderFiles, tree_->Path("single.mid"));
        return dropped;
    }

    std::unique_ptr<Tree> tree_;
};

TEST_F(ExpandLimit, AsManyPathsAsTheListHoldsAreListed)
{
    const ExpandResult result = ExpandDroppedPaths(DropOf(kMaxDroppedFiles));
    EXPECT_EQ(result.outcome, ExpandOutcome::Complete);
    EXPECT_EQ(result.paths.size(), kMaxDroppedFiles);
}

TEST_F(ExpandLimit, OneMoreIsTooManyAndTheListingStopsThere)
{
    // Two more folders than fit: the listing ends at the first path past the limit.
    std::vector<std::string> dropped = DropOf(kMaxDroppedFiles + 1);
    // The drop now expands to 2001 paths past the limit, yet the result and the last report must
    // stop at one past it. That extra path stays in the result.
    dropped.insert(dropped.begin(), 2, tree_->Path("d"));
    std::size_t mostReported = 0;
    const ExpandResult result =
        ExpandDroppedPaths(dropped, {.stopRequested = {}, .progress = [&](std::size_t n) { mostReported = n; }});
    EXPECT_EQ(result.outcome, ExpandOutcome::TooMany);
    EXPECT_EQ(result.paths.size(), kMaxDroppedFiles + 1);
    EXPECT_EQ(mostReported, kMaxDroppedFiles + 1);
}

TEST_F(ExpandLimit, AStopEndsTheListingWithWhatWasListed)
{
    std::size_t asked = 0;
    std::vector<std::size_t> reported;
    const ExpandWatch watch{.stopRequested = [&] { return ++asked > 1500; },
                            .progress = [&](std::size_t n) { reported.push_back(n); }};
    const ExpandResult result = ExpandDroppedPaths(DropOf(5 * kFolderFiles), watch);
    EXPECT_EQ(result.outcome, ExpandOutcome::Stopped);
    // Of the 1,500 answers, two were asked before the dropped folders the
    // listing had begun, one before each; the rest, one before each entry.
    EXPECT_EQ(result.paths.size(), 1500u - 2);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), result.paths.size());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

// A drop of many files, no folder among them, is stopped between its
// paths (under Wine looking at 100,000 paths takes seconds).
TEST(ExpandStop, ADropOfFilesIsStoppedBetweenItsPaths)
{
    const std::vector<std::string> dropped(3000, "no-such-folder/a.mid");
    std::size_t asked = 0;
    const ExpandWatch watch{.stopRequested = [&] { return ++asked > 1000; }, .progress = {}};
    const ExpandResult result = ExpandDroppedPaths(dropped, watch);
    EXPECT_EQ(result.outcome, ExpandOutcome::Stopped);
    EXPECT_EQ(result.paths.size(), 1000u);
}

#ifdef _WIN32

// Windows marks a link or junction to a folder as a reparse point.
TEST(ExpandLinks, ALinkToAFolderIsNotWalkedInto)
{
    const Tree tree({"d/a.mid", "elsewhere/inside.mid"});
    std::error_code error;
    fs::create_directory_symlink(tree.Path("elsewhere"), tree.Path("d/linked"), error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    EXPECT_EQ(ExpandDroppedPaths({tree.Path("d")}).paths, tree.Paths({"d/a.mid"}));
}

#else

TEST(ExpandLinks, LinksAreFollowedToFilesButNotToFolders)
{
    const Tree tree({"d/a.mid", "elsewhere/inside.mid", "target.mid"});
    fs::create_directory_symlink(tree.Path("elsewhere"), tree.Path("d/linked"));
    // This link leads back to its own parent, so following it would go round in circles.
    fs::create_directory_symlink(tree.Path("d"), tree.Path("d/loop"));
    fs::create_symlink(tree.Path("target.mid"), tree.Path("d/b.mid"));
    // dangling.mid and folder.mid both have a fitting name and are still left out: the first leads
    // to no file, the second to a folder.
    fs::create_symlink(tree.Path("nowhere.mid"), tree.Path("d/dangling.mid"));
    fs::create_directory_symlink(tree.Path("elsewhere"), tree.Path("d/folder.mid"));
    EXPECT_EQ(ExpandDroppedPaths({tree.Path("d")}).paths, tree.Paths({"d/a.mid", "d/b.mid"}));
    // A dropped link to a folder is what the user chose: it is expanded.
    EXPECT_EQ(ExpandDroppedPaths({tree.Path("d/linked")}).paths, tree.Paths({"d/linked/inside.mid"}));
}

TEST(ExpandUnreadable, AFolderThatCannotBeReadGivesItsOwnPath)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder; mivo-cli-tests covers this as another user";
    }
    const Tree tree({"d/a.mid", "d/locked/x.mid", "d/z/y.mid", "top/"});
    fs::permissions(tree.Path("d/locked"), fs::perms::none);
    fs::permissions(tree.Path("top"), fs::perms::none);
    const ExpandResult result = ExpandDroppedPaths(tree.Paths({"d", "top"}));
    // Permissions are given back before the result is checked, so that the folders can be emptied
    // and removed afterwards.
    fs::permissions(tree.Path("d/locked"), fs::perms::owner_all);
    fs::permissions(tree.Path("top"), fs::perms::owner_all);
    // An unreadable folder is listed by its own path at the place its files would have had, so
    // d/locked stands between d/a.mid and d/z/y.mid. top is empty but is listed too, unlike a
    // readable folder without MIDI files.
    EXPECT_EQ(result.paths, tree.Paths({"d/a.mid", "d/locked", "d/z/y.mid", "top"}));
}

#endif

}  // namespace
}  // namespace mivo::test
