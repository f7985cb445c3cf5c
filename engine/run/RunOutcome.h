// What a conversion run hands back: its text, which file it stopped at, and
// that file's error when it was a file error.
#pragma once

#include "TextsAndLimits.h"
#include "platform/File.h"

#include <cstddef>
#include <optional>

namespace mivo {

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
};

}  // namespace mivo
