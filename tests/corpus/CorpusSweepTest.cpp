// Every sample file in midi/ through the scan, the rescaling and the run, with
// the invariants that hold for any file: the scan gives the expected text;
// every recorded offset lies inside the file data, in file order, and in one
// list only; rescaling changes recorded bytes only, leaves each kind at most
// 127 with its largest at 127; and the run writes exactly the rescaled bytes,
// same length, without touching the input. A failure names the file.
#include "JobCounts.h"
#include "TempDirectory.h"
#include "TestNames.h"
#include "TextsAndLimits.h"
#include "WholeFile.h"
#include "midi/ConvertBuffer.h"
#include "run/ConversionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivo::test::Bytes;
using mivo::test::Guarded;

const fs::path kCorpusDir = MIVO_CORPUS_DIR;

// The texts a sample can end with, by the names that expected-failures.txt uses.
const std::map<std::string, std::string_view, std::less<>> kTextsByConstant = {
    {"kUnsupportedFormatText", mivo::kUnsupportedFormatText},
    {"kBadFormatText", mivo::kBadFormatText},
    {"kBadDataText", mivo::kBadDataText},
    {"kBadLengthText", mivo::kBadLengthText},
    {"kTooManyLevelsText", mivo::kTooManyLevelsText},
};

struct SampleFile {
    std::string name;
    std::string expectedText;  // empty: the file converts
};

void PrintTo(const SampleFile& sample, std::ostream* out)
{
    *out << sample.name;
}

Bytes SampleBytes(const std::string& name)
{
    const auto bytes = mivo::test::ReadWholeFile((kCorpusDir / "midi" / name).string());
    EXPECT_TRUE(bytes.has_value()) << "cannot read " << name;
    return bytes.value_or(Bytes{});
}

// File name -> constant name, from the table of refused samples.
std::map<std::string, std::string> ExpectedFailures()
{
    std::map<std::string, std::string> failures;
    std::ifstream table(kCorpusDir / "expected-failures.txt");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string name, constant;
        if (fields >> name >> constant) {
            failures[name] = constant;
        }
    }
    return failures;
}

std::vector<SampleFile> SampleFiles()
{
    const auto failures = ExpectedFailures();
    std::vector<SampleFile> samples;
    for (const auto& entry : fs::directory_iterator(kCorpusDir / "midi")) {
        if (entry.path().extension() != ".mid") {
            continue;
        }
        SampleFile sample{entry.path().filename().string(), {}};
        if (const auto failure = failures.find(sample.name); failure != failures.end()) {
            const auto text = kTextsByConstant.find(failure->second);
            sample.expectedText = text != kTextsByConstant.end() ? std::string(text->second) : "unknown text " + failure->second;
        }
        samples.push_back(std::move(sample));
    }
    std::sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return samples;
}

int LargestAt(const Bytes& bytes, const mivo::OffsetList& list)
{
    int largest = 0;
    list.ForEachOffset(
        [&](std::int32_t offset) { largest = std::max<int>(largest, bytes[static_cast<std::size_t>(offset)]); });
    return largest;
}

// Too large for the stack.
mivo::LevelOffsetLists lists;

struct NamedList {
    const char* name;
    const mivo::OffsetList* list;
};

std::array<NamedList, 4> NamedLists()
{
    return {{{"VolumeOffsets", &lists.VolumeOffsets},
             {"ExpressionOffsets", &lists.ExpressionOffsets},
             {"NoteOnOffsets", &lists.NoteOnOffsets},
             {"NoteOffOffsets", &lists.NoteOffOffsets}}};
}

class CorpusSweep : public testing::TestWithParam<SampleFile> {
protected:
    // Checks the four lists and notes in owner, for every byte, the list that holds its offset.
    void CheckRecordedOffsets(std::int32_t size, std::vector<const char*>& owner)
    {
        for (const auto& [name, list] : NamedLists()) {
            std::int32_t previous = -1;
            std::vector<std::int32_t> offsets;
            list->ForEachOffset([&](std::int32_t offset) { offsets.push_back(offset); });
            ASSERT_EQ(offsets.size(), static_cast<std::size_t>(list->count)) << name;
            for (const std::int32_t offset : offsets) {
                ASSERT_TRUE(offset >= 0 && offset < size) << name << " holds " << offset << ", outside the file";
                EXPECT_GT(offset, previous) << name << " out of file order";
                EXPECT_EQ(owner[static_cast<std::size_t>(offset)], nullptr)
                    << "byte " << offset << " is in " << owner[static_cast<std::size_t>(offset)] << " and " << name;
                owner[static_cast<std::size_t>(offset)] = name;
                previous = offset;
            }
        }
    }

    // Runs the conversion of a copy of file, alone, so one worker; returns
    // the run's text.
    std::string ConvertCopy(const std::string& name, const Bytes& file)
    {
        const std::string path = dir_.Write(name, file);
        return mivo::ConvertAll(std::vector{path}, mivo::test::AtJobs(1)).text;
    }

    mivo::test::TempDirectory dir_;
};

TEST_P(CorpusSweep, RewritesOnlyRecordedLoudnessBytes)
{
    const SampleFile& sample = GetParam();
    const Bytes file = SampleBytes(sample.name);
    const auto size = static_cast<std::int32_t>(file.size());
    // The bytes as the scan left them, taken between the scan and the rescale.
    Bytes scanned;
    Bytes rescaled = Guarded(file);
    ASSERT_EQ(mivo::ConvertBuffer(rescaled.data(), size, lists, 1, mivo::Split::WhenLarge, {},
                                  [&](const std::uint8_t* buffer, const mivo::LevelOffsetLists&) {
                                      scanned.assign(buffer, buffer + rescaled.size());
                                  }),
              sample.expectedText);
    if (!sample.expectedText.empty()) {
        EXPECT_EQ(rescaled, Guarded(file)) << "a file that does not convert was changed";
        return;
    }
    ASSERT_EQ(scanned, Guarded(file)) << "the scan wrote to the buffer";

    std::vector<const char*> owner(scanned.size(), nullptr);
    CheckRecordedOffsets(size, owner);
    ASSERT_FALSE(HasFatalFailure());

    for (std::size_t i = 0; i < rescaled.size(); ++i) {
        if (rescaled[i] != scanned[i] && owner[i] == nullptr) {
            ADD_FAILURE() << "byte " << i << " changed from " << int{scanned[i]} << " to " << int{rescaled[i]}
                          << " without being recorded";
        }
    }
    for (const auto& [name, list] : NamedLists()) {
        // All zeros (or none) stay zeros; otherwise the loudest becomes full level.
        EXPECT_EQ(LargestAt(rescaled, *list), LargestAt(scanned, *list) == 0 ? 0 : mivo::kFullLevel) << name;
    }
}

TEST_P(CorpusSweep, RunWritesTheRescaledBytesBesideTheInput)
{
    const SampleFile& sample = GetParam();
    const Bytes file = SampleBytes(sample.name);
    const std::string text = ConvertCopy(sample.name, file);
    EXPECT_EQ(dir_.Read(sample.name), file) << "the input was modified";
    const std::string output = std::string(mivo::kOutputPrefix) + sample.name;
    if (!sample.expectedText.empty()) {
        EXPECT_EQ(text, sample.expectedText);
        EXPECT_FALSE(dir_.Exists(output));
        return;
    }
    ASSERT_EQ(text, mivo::kFinishedText);
    Bytes expected = Guarded(file);
    ASSERT_EQ(mivo::ConvertBuffer(expected.data(), static_cast<std::int32_t>(file.size()), lists), "");
    expected.resize(file.size());
    EXPECT_EQ(dir_.Read(output), expected);
}

INSTANTIATE_TEST_SUITE_P(SampleFiles, CorpusSweep, testing::ValuesIn(SampleFiles()),
                         [](const auto& caseInfo) { return mivo::test::TestNameFrom(caseInfo.param.name); });

// A renamed sample or a mistyped constant must not quietly turn a refusal
// into a conversion nobody expects.
TEST(CorpusTable, NamesExistingFilesAndKnownTexts)
{
    for (const auto& [name, constant] : ExpectedFailures()) {
        EXPECT_TRUE(fs::is_regular_file(kCorpusDir / "midi" / name)) << name;
        EXPECT_TRUE(kTextsByConstant.contains(constant)) << constant;
    }
    EXPECT_FALSE(ExpectedFailures().empty());
}

}  // namespace
