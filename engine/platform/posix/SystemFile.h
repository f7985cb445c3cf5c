// How an open file is held on POSIX systems, and how their error numbers
// map onto the program's file-error causes.
#pragma once

#include "TextsAndLimits.h"

#include <cstdint>
#include <string>

namespace mivo::platform {

struct SystemFile {
    int descriptor = -1;
    // An output that is a regular file, rewritten from its start: the path it
    // was opened by, for removing it unfinished, its length when opened, and
    // the bytes written so far, where closing it cuts off what is left of
    // the old bytes.
    bool rewrittenOutput = false;
    std::string outputPath;
    std::uint64_t oldLength = 0;
    std::uint64_t written = 0;

    [[nodiscard]] bool IsOpen() const { return descriptor >= 0; }
};

// The cause that describes a system error number best.
[[nodiscard]] FileErrorCause CauseFromErrno(int error);

}  // namespace mivo::platform
