// mivo-convert: the conversion run for batch use and scripts. Its arguments
// are the paths a drop would carry, in the same order.
#include "ConsoleOutput.h"
#include "ConversionRun.h"
#include "DroppedFileList.h"
#include "TextsAndLimits.h"
#include "Version.h"
#include "platform/File.h"
#include "platform/Runtime.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

constexpr std::string_view kHelpText =
    "使い方: mivo-convert [-j N] ファイル...\n"
    "\n"
    "標準MIDIファイル (フォーマット0と1) の音量 (コントロール7)、エクスプレッション\n"
    "(コントロール11)、ノートオンとノートオフのベロシティを種類ごとに二乗則で\n"
    "変換し、最大値を127にして、元のファイルと同じフォルダに Mivo_<名前>.mid\n"
    "として保存します。元のファイルは変更しません。\n"
    "最初に失敗したファイルで処理を止めます。-j N で最大 N 個のファイルを同時に\n"
    "変換します (既定は使える CPU の数、-j 1 で一つずつ)。結果は N によらず同じです。\n"
    "\n"
    "Usage: mivo-convert [-j N] FILE...\n"
    "\n"
    "Rescales the channel volume (controller 7), expression (controller 11),\n"
    "note-on and note-off velocities of each Standard MIDI File (format 0 or 1)\n"
    "by a square law, per kind, so that the largest value becomes 127, and\n"
    "writes the result beside the input as Mivo_<name>.mid. Inputs are never\n"
    "modified. The run stops at the first file that cannot be converted.\n"
    "\n"
    "The result is printed on standard output; the exit status is 0 when every\n"
    "file was converted, 1 otherwise.\n"
    "\n"
    "  -j, --jobs N  convert up to N files at once (default: one per usable CPU;\n"
    "                1: one after another); the outcome is the same for every N\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

const std::string kBadJobsText = "mivo-convert: --jobs needs a whole number from 1 to " + std::to_string(mivo::kMaxJobs);

// The value of a leading "--jobs N" or "-j N" (or "--jobs=N", "-jN"), and
// how many arguments it took: 0 when there is none, nothing when its value is
// not a job count.
struct JobsOption {
    std::size_t arguments = 0;
    std::optional<std::size_t> jobs;
};

std::optional<std::size_t> JobCount(std::string_view value)
{
    unsigned long jobs = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || jobs < 1 ||
        jobs > mivo::kMaxJobs) {
        return std::nullopt;
    }
    return jobs;
}

JobsOption ParseJobs(int argc, char** argv)
{
    const std::string_view first = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (first == "--jobs" || first == "-j") {
        return argc < 3 ? JobsOption{1, std::nullopt} : JobsOption{2, JobCount(argv[2])};
    }
    for (const std::string_view joined : {std::string_view("--jobs="), std::string_view("-j")}) {
        if (first.starts_with(joined)) {
            return {1, JobCount(first.substr(joined.size()))};
        }
    }
    return {0, mivo::DefaultJobCount()};
}

void PrintLine(std::FILE* stream, std::string_view text)
{
    mivo::cli::WriteText(stream, text);
    mivo::cli::WriteText(stream, "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    mivo::platform::InitialiseRuntime();
    const std::size_t pathCount = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
    if (pathCount == 1 && std::string_view(argv[1]) == "--help") {
        mivo::cli::WriteText(stdout, kHelpText);
        return kExitSuccess;
    }
    if (pathCount == 1 && std::string_view(argv[1]) == "--version") {
        PrintLine(stdout, mivo::kVersionText);
        return kExitSuccess;
    }
    const JobsOption jobs = ParseJobs(argc, argv);
    if (!jobs.jobs) {
        PrintLine(stderr, kBadJobsText);
        return kExitFailure;
    }
    const std::size_t firstPath = 1 + jobs.arguments;
    const auto outcome = mivo::ReplaceDroppedFiles(pathCount - jobs.arguments,
                                                   [&](std::size_t i) { return std::string(argv[firstPath + i]); });
    if (outcome == mivo::DropOutcome::TooMany) {
        PrintLine(stdout, mivo::kTooManyFilesText);
        return kExitFailure;
    }
    try {
        const mivo::MessageText text = mivo::ConvertAll(*jobs.jobs);
        PrintLine(stdout, text);
        return text == mivo::kFinishedText ? kExitSuccess : kExitFailure;
    } catch (const mivo::platform::FileException& failure) {
        PrintLine(stderr, failure.what());
        return kExitFailure;
    }
}
