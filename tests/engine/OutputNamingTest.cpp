// Which paths the run takes for MIDI files, and the output name of each.
#include "OutputNames.h"
#include "files/OutputNaming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo::test {
namespace {

TEST(HasMidiName, AcceptsOnlyTheExtensionInAnyCase)
{
    struct Case {
        std::string path;
        bool accepted;
    };
    const Case table[] = {
        {"/music/song.mid", true},
        {"/music/SONG.MID", true},
        {"/music/Song.Mid", true},
        {".mid", true},
        {"/music/song.mid \t\r\n\v\f", true},  // single-byte white space is trimmed
        {"/music/song.mid" + kIdeographicSpace, false},
        {"/music/song.midi", false},
        {"/music/song.txt", false},
        {"/music/song.mi", false},
        {"mid", false},
        {"", false},
        {"/music/x.mid/", false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(HasMidiName(c.path), c.accepted) << c.path;
    }
}

TEST(IsListedInFolder, TakesMidiNamesButNotTheProgramsOutputs)
{
    struct Case {
        std::string name;
        bool listed;
    };
    const Case table[] = {
        {"song.mid", true},      {"SONG.MID", true},       {"mivo_song.mid", true},
        {"Mivo_song.mid", false}, {"Mivo_.mid", false},    {"song.midi", false},
        {"Mivo_song.txt", false}, {"ソング.mid", true},
    };
    for (const Case& c : table) {
        EXPECT_EQ(IsListedInFolder(c.name), c.listed) << c.name;
    }
}

TEST(MakeOutputPath, PrefixesTheNameInTheSameDirectory)
{
    const std::vector<std::string> directories = {
        "", "/music/", "/曲/", "/a.b/",
#ifdef _WIN32
        // Either separator ends the folder, whichever comes last.
        "C:\\曲\\", "C:/music/", "C:\\mixed/way\\", "C:/mixed\\way/",
        // A drive alone, which names its current folder; the prefixes of
        // the system's long and device paths.
        "C:", "z:", "\\\\?\\C:\\", "\\\\.\\C:\\",
#endif
    };
    for (const std::string& directory : directories) {
        for (const OutputName& name : kOutputNames) {
            EXPECT_EQ(MakeOutputPath(directory + name.input), directory + name.output);
        }
    }
}

// A colon ends a drive only as the second character after a letter: on
// Windows "C:a.mid" is a.mid in drive C's current folder, and an output
// named "Mivo_C:a.mid" would be a stream of a file "Mivo_C". On POSIX
// systems a colon is part of the name.
TEST(MakeOutputPath, ADriveIsNotPartOfTheName)
{
    struct Case {
        std::string input, output;
    };
    const Case table[] = {
#ifdef _WIN32
        {"C:a.mid", "C:Mivo_a.mid"},
        {"c:sub\\a.mid", "c:sub\\Mivo_a.mid"},
        {"C:.mid", "C:Mivo_.mid"},
        {"1:a.mid", "Mivo_1:a.mid"},
        {"ab:c.mid", "Mivo_ab:c.mid"},
#else
        {"C:a.mid", "Mivo_C:a.mid"},
        {"dir/C:a.mid", "dir/Mivo_C:a.mid"},
#endif
    };
    for (const Case& c : table) {
        EXPECT_EQ(MakeOutputPath(c.input), c.output) << c.input;
    }
}

}  // namespace
}  // namespace mivo::test
