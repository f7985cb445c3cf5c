// What a conversion run hands back: its text, and which file it stopped at.
#pragma once

#include "TextsAndLimits.h"

#include <cstddef>
#include <exception>
#include <optional>

namespace mivo {

struct RunOutcome {
    // The text to show, never empty: kFinishedText, kNoFilesText,
    // kStoppedText, the failing file's text, or with fileException that
    // exception's what().
    MessageText text;
    // The list position of the file the run stopped at because it failed;
    // nothing when every file was converted or a stop request ended the run.
    std::optional<std::size_t> failedIndex;
    // That file's platform::FileException, when it failed with one.
    std::exception_ptr fileException;
};

}  // namespace mivo
