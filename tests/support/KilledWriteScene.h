// The scene of the tests that end mivo-convert while it writes a large output:
// a large file between two small ones, each over an old output of other
// content, and the look afterwards that finds each output old or whole new.
#pragma once

#include "MidiBytes.h"
#include "NoteOnSong.h"
#include "TempDirectory.h"
#include "TextsAndLimits.h"
#include "WorkedSong.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mivo::test {

class KilledWriteScene {
public:
    // What one look found.
    struct Look {
        bool largeWhole = false;  // the large output is the whole new one (else the old)
        int temporaries = 0;      // the program's temporaries left, now removed
    };

    KilledWriteScene(const TempDirectory& dir, std::size_t largeBytes)
        : dir_(dir), input_(NoteOnSong(largeBytes, 0x40)), converted_(NoteOnSong(largeBytes, 0x7F)),
          paths_{dir.Write("first.mid", WorkedSong()), dir.Write("big.mid", input_),
                 dir.Write("last.mid", WorkedSong())}
    {
        // Old outputs of other contents, the large one longer than the new.
        const Bytes oldSmall = Filler(300, 'o');
        outputs_ = {
            {"Mivo_first.mid", {oldSmall, ConvertedWorkedSong()}},
            {"Mivo_big.mid", {Filler(largeBytes + 5000, 'o'), converted_}},
            {"Mivo_last.mid", {oldSmall, ConvertedWorkedSong()}},
        };
    }

    [[nodiscard]] const std::vector<std::string>& Paths() const { return paths_; }
    [[nodiscard]] std::string LargeOutputPath() const { return dir_.Path("Mivo_big.mid"); }
    [[nodiscard]] std::size_t LargeOutputBytes() const { return converted_.size(); }

    // Puts the old outputs back before a run.
    void LayOldOutputs() const
    {
        for (const auto& [name, contents] : outputs_) {
            dir_.Write(name, contents.first);
        }
    }

    // After a run ended at the moment `context` names: every output is its
    // old file or the whole new one, no input changed, and nothing is left
    // beside them but the program's temporaries (removed here) and the files
    // named in `alsoThere`.
    Look LookAfter(const std::string& context, const std::set<std::string>& alsoThere = {}) const
    {
        Look look;
        for (const auto& [name, contents] : outputs_) {
            const Bytes now = dir_.Read(name);
            EXPECT_TRUE(now == contents.first || now == contents.second)
                << context << ": " << name << " is torn, " << now.size() << " bytes";
            if (name == "Mivo_big.mid") {
                look.largeWhole = now == contents.second;
            }
        }
        EXPECT_EQ(dir_.Read("big.mid"), input_) << context;
        EXPECT_EQ(dir_.Read("first.mid"), WorkedSong()) << context;
        EXPECT_EQ(dir_.Read("last.mid"), WorkedSong()) << context;
        const std::set<std::string> inputs = {"first.mid", "big.mid", "last.mid"};
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(""))) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(inputs.contains(name) || outputs_.contains(name) || alsoThere.contains(name) ||
                        name.starts_with(kTemporaryPrefix))
                << context << ": " << name << " left behind";
            if (name.starts_with(kTemporaryPrefix)) {
                ++look.temporaries;
                std::filesystem::remove(entry.path());
            }
        }
        return look;
    }

    // What a test's kills must show between them, or they said nothing
    // about the write: at least one left the large output's old file (it
    // came before the new one was in place) and one the whole new one.
    static void ExpectOldAndWholeSeen(int old, int whole)
    {
        EXPECT_GE(old, 1) << "no kill left the old output: every one came after the new one was in place";
        EXPECT_GE(whole, 1) << "no kill left the whole new output: every one came before it was in place";
    }

private:
    const TempDirectory& dir_;
    Bytes input_;
    Bytes converted_;
    std::vector<std::string> paths_;
    std::map<std::string, std::pair<Bytes, Bytes>> outputs_;  // name: old bytes, whole new bytes
};

}  // namespace mivo::test
