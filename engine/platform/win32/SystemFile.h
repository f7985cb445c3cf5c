// How an open file is held on Windows, and how Win32 error codes map onto
// the program's file-error causes.
#pragma once

#include "TextsAndLimits.h"

#include <string>

namespace mivo::platform {

struct SystemFile {
    // The file's HANDLE, or null when no file is open (an open that fails
    // never stores INVALID_HANDLE_VALUE here). Held as the pointer a HANDLE
    // is, so that <windows.h> stays out of everything that includes File.h.
    void* handle = nullptr;
    // An output written beside its name: the temporary the handle writes,
    // and the full path it is moved onto when it is committed.
    bool replacing = false;
    std::wstring temporary;
    std::wstring target;
    // False for an output written ahead of its turn, whose old file is looked
    // at only when it is committed.
    bool oldFileChecked = true;
    // An old output rewritten through the handle, in a folder that lets no
    // temporary be made beside it.
    bool inPlace = false;

    [[nodiscard]] bool IsOpen() const { return handle != nullptr; }
};

// The cause that describes a Win32 error code (a DWORD from GetLastError)
// best.
[[nodiscard]] FileErrorCause CauseFromWin32Error(unsigned long error);

}  // namespace mivo::platform
