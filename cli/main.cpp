// mivo-convert: the conversion run for batch use and scripts. Its arguments
// are the paths a drop would carry, in the same order, folders included.
#include "ConsoleOutput.h"
#include "Interrupts.h"
#include "language/MessageCatalog.h"
#include "TextsAndLimits.h"
#include "Version.h"
#include "files/DroppedPaths.h"
#include "files/LineQuoting.h"
#include "files/OutputNaming.h"
#include "platform/File.h"
#include "platform/Multibyte.h"
#include "platform/Runtime.h"
#include "run/ConversionRun.h"
#include "run/LevelReport.h"
#include "run/RunControl.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

constexpr std::string_view kProgramName = "mivo-convert";

// The usage: in Japanese, the program's own text, followed by its English
// translation (from the catalog); an English session gets the English alone.
constexpr std::string_view kUsageText =
    "使い方: mivo-convert [オプション]... [--] ファイルまたはフォルダ...\n"
    "標準MIDIファイル (フォーマット0と1) の音量 (コントロール7)、エクスプレッション\n"
    "(コントロール11)、ノートオンとノートオフのベロシティを種類ごとに二乗則で\n"
    "変換して最大値を127にし、元と同じフォルダに Mivo_<名前>.mid として保存します。\n"
    "元のファイルは変更しません。フォルダはその中とサブフォルダの .mid ファイル\n"
    "(Mivo_ で始まるものを除く) を名前順に表します。失敗したファイルのパスは\n"
    "標準エラーに示し、最初の失敗で止まります (-k では続けます)。中断 (Ctrl+C) は\n"
    "書き込み中のファイルを仕上げてから止まります。結果は -j N によらず同じです。\n";
constexpr std::string_view kOptionsText =
    "  -j, --jobs N  up to N files at once (default: a few); same outcome for any N\n"
    "  --sync        flush each output to the disk before it replaces the old one\n"
    "  --report[=text|json]  show each file's values per kind instead; writes nothing\n"
    "  --            end of the options (for a file named -x.mid)\n"
    "  -h, --help    show this text (also /? on Windows); --version: the version\n";

std::string HelpText(mivo::Language language)
{
    const mivo::ShownTexts english(mivo::Language::English);
    std::string help;
    if (language == mivo::Language::Japanese) {
        help += kUsageText;
        help += "\n";
    }
    help += english(kUsageText);
    help += "\n";
    help += kOptionsText;
    return help;
}

const std::string kBadJobsText = "--jobs needs a whole number from 1 to " + std::to_string(mivo::kMaxJobs);
constexpr std::string_view kUnknownOptionText = "unknown option (a file named so goes after --)";
constexpr std::string_view kStdoutFailedText = "standard output: write error";

// How --report tells what it found.
enum class ReportFormat { Text, Json };

// What the leading options ask for, and where the paths begin.
struct Options {
    enum class Action { Convert, Report, Help, Version, BadJobs, Unknown } action = Action::Convert;
    ReportFormat report = ReportFormat::Text;
    mivo::RunOptions run;  // the run's defaults but for what the options say
    int firstPath = 1;
    std::string_view offending;  // the option a bad action comes from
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

bool IsHelpOption(std::string_view arg)
{
#ifdef _WIN32
    if (arg == "/?") {
        return true;
    }
#endif
    return arg == "-h" || arg == "--help";
}

// The options are the leading arguments that begin with "-", up to "--" or
// the first path: "--jobs N", "-j N", "--jobs=N", "-jN", "--sync", "-h", "--help",
// "--version" (and "/?" on Windows), "-k", "--keep-going", "--report",
// "--report=text", "--report=json". A lone "-" is a path.
Options ParseOptions(int argc, char** argv)
{
    Options options;
    int at = 1;
    const auto fail = [&](Options::Action action, std::string_view arg) {
        options.action = action;
        options.offending = arg;
        return options;
    };
    for (; at < argc; ++at) {
        const std::string_view arg = argv[at];
        if (arg == "--") {
            ++at;
            break;
        }
        if (IsHelpOption(arg)) {
            options.action = Options::Action::Help;
            return options;
        }
        if (arg == "--version") {
            options.action = Options::Action::Version;
            return options;
        }
        if (arg.size() < 2 || arg.front() != '-') {
            break;
        }
        if (arg == "--sync") {
            options.run.flush = mivo::OutputFlush::BeforeRename;
            continue;
        }
        if (arg == "-k" || arg == "--keep-going") {
            options.run.afterFailure = mivo::AfterFailure::GoOn;
            continue;
        }
        if (arg == "--report" || arg == "--report=text" || arg == "--report=json") {
            options.action = Options::Action::Report;
            options.report = arg == "--report=json" ? ReportFormat::Json : ReportFormat::Text;
            continue;
        }
        std::optional<std::string_view> jobsValue;
        if (arg == "--jobs" || arg == "-j") {
            if (at + 1 < argc) {
                jobsValue = argv[++at];
            }
        } else if (arg.starts_with("--jobs=")) {
            jobsValue = arg.substr(std::string_view("--jobs=").size());
        } else if (arg.starts_with("-j") && !arg.starts_with("--")) {
            jobsValue = arg.substr(2);
        } else {
            return fail(Options::Action::Unknown, arg);
        }
        const auto jobs = jobsValue ? JobCount(*jobsValue) : std::nullopt;
        if (!jobs) {
            return fail(Options::Action::BadJobs, arg);
        }
        options.run.jobs = mivo::RunJobs::Exactly(*jobs);
    }
    options.firstPath = at;
    return options;
}

void PrintLine(std::FILE* stream, std::string_view text)
{
    mivo::cli::WriteText(stream, text);
    mivo::cli::WriteText(stream, "\n");
}

// "mivo-convert: PART: ...: TEXT" on standard error, after whatever standard
// output holds, so that a log of both keeps the order of the two. A part that
// comes from the user (a path, an argument) is quoted for the line
// (LineQuoting.h) by the caller, so that one line is one diagnostic.
void PrintDiagnostic(std::initializer_list<std::string_view> parts)
{
    std::fflush(stdout);
    std::string line(kProgramName);
    for (const std::string_view part : parts) {
        line += ": ";
        line += part;
    }
    PrintLine(stderr, line);
}

// The outcome's text as standard error shows it: a file error with its path
// quoted for the line, any other text as the user's language shows it.
std::string DiagnosticText(const mivo::RunOutcome& outcome, const mivo::ShownTexts& shown)
{
    if (outcome.fileError) {
        return mivo::FileErrorForLine(*outcome.fileError);
    }
    return std::string(shown(outcome.text));
}

// A file's failure as a report shows it: a file error with its path quoted
// for the line, any other text in the user's language.
std::string FailureText(const mivo::FileLevels& file, const mivo::ShownTexts& shown)
{
    return DiagnosticText({.text = file.text, .failedIndex = {}, .fileError = file.fileError}, shown);
}

// Why a file could not be opened or created when the cause is the process's
// (no descriptor left) rather than the file's: the text alone would send the
// user looking at the file. The file-error text of that cause, naming the
// file that failed: the input's output for kCannotCreateText, else the input.
std::string ProcessCauseText(const mivo::RunOutcome& outcome, const std::string& input)
{
    const std::string failed = outcome.text == mivo::kCannotCreateText ? mivo::MakeOutputPath(input) : input;
    return mivo::platform::FileErrorTextShowing(outcome.openCause, mivo::PathForLine(failed));
}

// A failed file's line on standard error: its path with the text, so that
// a script's log tells which file it was (and, when the cause was the
// process's, that cause); a file error with no file, the error alone.
void PrintFailure(const mivo::RunOutcome& failure, std::span<const std::string> paths, const mivo::ShownTexts& shown)
{
    const std::string diagnostic = DiagnosticText(failure, shown);
    if (failure.failedIndex && failure.openCause == mivo::platform::FileErrorCause::TooManyOpenFiles) {
        const std::string& input = paths[*failure.failedIndex];
        PrintDiagnostic({mivo::PathForLine(input), diagnostic, ProcessCauseText(failure, input)});
    } else if (failure.failedIndex) {
        PrintDiagnostic({mivo::PathForLine(paths[*failure.failedIndex]), diagnostic});
    } else if (failure.fileError) {
        PrintDiagnostic({diagnostic});
    }
}

// The run's outcome: its text on standard output (a file error's text goes
// to standard error alone) and each failed file's line on standard error:
// the one file the run stopped at, or with -k every file that failed, in
// list order. The run's texts are the program's own (Japanese) until they
// are printed.
int Report(const mivo::RunOutcome& outcome, std::span<const std::string> paths, const mivo::ShownTexts& shown)
{
    if (!outcome.fileError) {
        PrintLine(stdout, shown(outcome.text));
    }
    if (outcome.failures.empty()) {
        PrintFailure(outcome, paths, shown);
    }
    for (const mivo::FileFailure& failure : outcome.failures) {
        PrintFailure({failure.text, failure.index, failure.fileError, failure.openCause}, paths, shown);
    }
    return outcome.text == mivo::kFinishedText ? kExitSuccess : kExitFailure;
}

// Converts the listed paths as the options ask.
int ConvertListed(std::span<const std::string> paths, const Options& options, const mivo::ShownTexts& shown)
{
    return Report(mivo::ConvertAll(paths, options.run), paths, shown);
}

// One file's part of a report, on standard output.
void ReportFile(const std::string& path, const mivo::FileLevels& file, ReportFormat format,
                const mivo::ShownTexts& shown)
{
    if (format == ReportFormat::Json) {
        // The program's own text: the same key for scripts in any language.
        mivo::cli::WriteText(stdout, mivo::JsonReport(mivo::platform::PathAsText(path), file.text, file));
        return;
    }
    const std::string failure = file.text.empty() ? std::string() : FailureText(file, shown);
    mivo::cli::WriteText(stdout, mivo::TextReport(mivo::PathForLine(path), failure, file, shown));
}

// Every listed file read and converted in memory, one after another, and
// reported in list order; nothing is written. A stop request ends it between
// two files.
int ReportListed(std::span<const std::string> paths, const Options& options, const mivo::ShownTexts& shown)
{
    if (paths.empty()) {
        PrintLine(stdout, shown(mivo::kNoFilesText));
        return kExitFailure;
    }
    const std::size_t threads = options.run.jobs.threads;
    // Reused from file to file: each file's scan grows them to what it needs.
    mivo::LevelOffsetLists lists;
    bool allConvert = true;
    for (const std::string& path : paths) {
        if (mivo::StopRequested()) {
            PrintLine(stdout, shown(mivo::kStoppedText));
            return kExitFailure;
        }
        const mivo::FileLevels file = mivo::ReadFileLevels(path, lists, threads);
        allConvert = allConvert && file.text.empty();
        ReportFile(path, file, options.report, shown);
    }
    return allConvert ? kExitSuccess : kExitFailure;
}

// The paths from the arguments, each folder expanded as a dropped one is,
// then converted or reported; too many are refused before anything is
// converted.
int ListAndConvert(int argc, char** argv, const Options& options, const mivo::ShownTexts& shown)
{
    const std::vector<std::string> arguments = std::vector<std::string>(argv + options.firstPath, argv + argc);
    // A stop asked for while a large tree is listed ends the listing; the
    // run then stops before its first file.
    const mivo::ExpandResult listed =
        mivo::ExpandDroppedPaths(arguments, {.stopRequested = mivo::StopRequested, .progress = {}});
    if (listed.outcome == mivo::ExpandOutcome::TooMany) {
        PrintLine(stdout, shown(mivo::kTooManyFilesText));
        return kExitFailure;
    }
    if (options.action == Options::Action::Report) {
        return ReportListed(listed.paths, options, shown);
    }
    return ConvertListed(listed.paths, options, shown);
}

// From the listing on, an interrupt stops the work instead of the process.
int ConvertArguments(int argc, char** argv, const Options& options, const mivo::ShownTexts& shown)
{
    mivo::cli::StopRunOnInterrupts();
    return mivo::cli::ExitStatusAfterRun(ListAndConvert(argc, argv, options, shown));
}

int Run(int argc, char** argv, mivo::Language language)
{
    const Options options = ParseOptions(argc, argv);
    switch (options.action) {
    case Options::Action::Help:
        mivo::cli::WriteText(stdout, HelpText(language));
        return kExitSuccess;
    case Options::Action::Version:
        PrintLine(stdout, std::string(kProgramName) + " " + mivo::kVersionLine);
        return kExitSuccess;
    case Options::Action::BadJobs:
        PrintDiagnostic({kBadJobsText});
        return kExitFailure;
    case Options::Action::Unknown:
        PrintDiagnostic({mivo::QuotedForLine(options.offending), kUnknownOptionText});
        return kExitFailure;
    case Options::Action::Convert:
    case Options::Action::Report:
        break;
    }
    return ConvertArguments(argc, argv, options, mivo::ShownTexts(language));
}

// A text that never reached standard output (a closed pipe, a full disk)
// fails the program, so that a script does not take it for a success.
int WithStdoutChecked(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintDiagnostic({kStdoutFailedText});
        return kExitFailure;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    mivo::platform::InitialiseRuntime();
#ifdef SIGPIPE
    // A closed pipe then fails the write (EPIPE), reported like any failed
    // write, instead of ending the process silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return WithStdoutChecked(Run(argc, argv, mivo::platform::UserInterfaceLanguage()));
}
