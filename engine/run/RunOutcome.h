// What a conversion run hands back: its text, which file it stopped at, and
// that file's error when it was a file error.
#pragma once

#include "TextsAndLimits.h"
#include "platform/File.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace mivo {

// What a run does at a file that fails: stops there (the program's way), or
// goes on with the files after it (mivo-convert -k, as make -k).
enum class AfterFailure { Stop, GoOn };

// One file that failed in a run that went on past it.
struct FileFailure {
    std::size_t index = 0;  // its list position
    MessageText text;
    std::optional<platform::FileException> fileError;
    platform::FileErrorCause openCause = platform::FileErrorCause::None;
};

struct RunOutcome {
    // The text to show, never empty: kFinishedText, kNoFilesText,
    // kStoppedText, the failing file's text, or with fileError that error's
    // what().
    MessageText text;
    // The list position of the file the run stopped at because it failed;
    // nothing when every file was converted or a stop request ended the run.
    std::optional<std::size_t> failedIndex;
    // That file's file error (a full disk, a failing read), when it failed
    // with one: the window shows it in its error box, mivo-convert on
    // standard error alone.
    std::optional<platform::FileException> fileError;
    // Why that file could not be opened or created, when its text says so
    // (kCannotOpenText, kCannotCreateText, kFileNotFoundText): the texts do
    // not tell, and some causes are the process's rather than the file's.
    platform::FileErrorCause openCause = platform::FileErrorCause::None;
    // With AfterFailure::GoOn, every file that failed, in list order (the
    // first also in the fields above unless a stop ended the run); empty
    // otherwise.
    std::vector<FileFailure> failures = {};
};

}  // namespace mivo
