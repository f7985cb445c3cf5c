// How an open file is held on Windows, and how Win32 error codes map onto
// the program's file-error causes.
#pragma once

#include "TextsAndLimits.h"

namespace mivo::platform {

struct SystemFile {
    // The file's HANDLE, or null when no file is open (an open that fails
    // never stores INVALID_HANDLE_VALUE here). Held as the pointer a HANDLE
    // is, so that <windows.h> stays out of everything that includes File.h.
    void* handle = nullptr;
    // An output, created or emptied by the open (only disk files are
    // opened): removed by its full path when it cannot be completed.
    bool emptiedOutput = false;

    [[nodiscard]] bool IsOpen() const { return handle != nullptr; }
};

// The cause that describes a Win32 error code (a DWORD from GetLastError)
// best.
[[nodiscard]] FileErrorCause CauseFromWin32Error(unsigned long error);

}  // namespace mivo::platform
