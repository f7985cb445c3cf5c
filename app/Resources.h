// The program's resources, all compiled into the executable: the dialog
// layout IDD_MAIN_DIALOG (XRC) and the icon IDR_MAINFRAME (PNG images).
#pragma once

#include <wx/iconbndl.h>

// Control identifiers of IDD_MAIN_DIALOG. The layout names its controls by
// these names; LoadResources() binds each name to its number before the
// layout is read, so that event tables can use the numbers.
enum : int {
    IDC_FILE_LIST = 1000,
    IDC_CONVERT = 1001,
    IDC_EXIT = 1002,
};

namespace mivo::app {

inline constexpr const char* kMainDialogName = "IDD_MAIN_DIALOG";

// Registers the image and layout handlers and the compiled-in layout. Called
// once, before the first window is made.
void LoadResources();

// IDR_MAINFRAME at 16, 32 and 48 pixels.
[[nodiscard]] wxIconBundle MainFrameIcons();

}  // namespace mivo::app
