// How an open file is held on POSIX systems, and how their error numbers
// map onto the program's file-error causes.
#pragma once

#include "../../TextsAndLimits.h"

#include <cstdint>

namespace mivo::platform {

struct SystemFile {
    int descriptor = -1;
    // An input's length, taken when it was opened; 0 for an output.
    std::uint64_t length = 0;

    [[nodiscard]] bool IsOpen() const { return descriptor >= 0; }
};

// The cause that describes a system error number best.
[[nodiscard]] FileErrorCause CauseFromErrno(int error);

}  // namespace mivo::platform
