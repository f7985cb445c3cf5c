// How an open file is held on POSIX systems, and how their error numbers
// map onto the program's file-error causes.
#pragma once

#include "../../TextsAndLimits.h"

namespace mivo::platform {

struct SystemFile {
    int descriptor = -1;

    [[nodiscard]] bool IsOpen() const { return descriptor >= 0; }
};

// The cause that describes a system error number best.
[[nodiscard]] FileErrorCause CauseFromErrno(int error);

}  // namespace mivo::platform
