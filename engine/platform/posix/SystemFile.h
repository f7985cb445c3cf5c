// How an open file is held on POSIX systems, and how their error numbers
// map onto the program's file-error causes.
#pragma once

#include "../../TextsAndLimits.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace mivo::platform {

struct SystemFile {
    int descriptor = -1;
    // An output that the open created or truncated, a regular file: the path
    // it was opened by and its device and inode, for removing it unfinished.
    bool emptiedOutput = false;
    std::string outputPath;
    dev_t outputDevice = 0;
    ino_t outputInode = 0;

    [[nodiscard]] bool IsOpen() const { return descriptor >= 0; }
};

// The cause that describes a system error number best.
[[nodiscard]] FileErrorCause CauseFromErrno(int error);

}  // namespace mivo::platform
