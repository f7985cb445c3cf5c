// mivo-convert: the conversion run for batch use and scripts. Its arguments
// are the paths a drop would carry, in the same order.
#include "ConsoleOutput.h"
#include "ConversionRun.h"
#include "DroppedFileList.h"
#include "TextsAndLimits.h"
#include "Version.h"
#include "platform/File.h"
#include "platform/Runtime.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

constexpr std::string_view kHelpText =
    "使い方: mivo-convert ファイル...\n"
    "\n"
    "標準MIDIファイル (フォーマット0と1) の音量 (コントロール7)、エクスプレッション\n"
    "(コントロール11)、ノートオンとノートオフのベロシティを種類ごとに二乗則で\n"
    "変換し、最大値を127にして、元のファイルと同じフォルダに Mivo_<名前>.mid\n"
    "として保存します。元のファイルは変更しません。\n"
    "最初に失敗したファイルで処理を止めます。\n"
    "\n"
    "Usage: mivo-convert FILE...\n"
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
    "  --help     show this text\n"
    "  --version  show the version\n";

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
    const auto outcome = mivo::ReplaceDroppedFiles(pathCount, [&](std::size_t i) { return std::string(argv[i + 1]); });
    if (outcome == mivo::DropOutcome::TooMany) {
        PrintLine(stdout, mivo::kTooManyFilesText);
        return kExitFailure;
    }
    try {
        const mivo::MessageText text = mivo::ConvertAll();
        PrintLine(stdout, text);
        return text == mivo::kFinishedText ? kExitSuccess : kExitFailure;
    } catch (const mivo::platform::FileException& failure) {
        PrintLine(stderr, failure.what());
        return kExitFailure;
    }
}
