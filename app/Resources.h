// The program's resources, all compiled into the executable: the layouts of
// the dialog IDD_MAIN_DIALOG and of the progress window IDD_PROGRESS_DIALOG
// (XRC), and the icon IDR_MAINFRAME (PNG images).
#pragma once

#include <wx/gdicmn.h>
#include <wx/iconbndl.h>

// Control identifiers of IDD_MAIN_DIALOG. The layout names its controls by
// these names; LoadResources() binds each name to its number before the
// layout is read, so that event tables can use the numbers.
enum : int {
    IDC_FILE_LIST = 1000,
    IDC_CONVERT = 1001,
    IDC_EXIT = 1002,
    IDC_DROP_LABEL = 1003,
    IDC_PROGRESS_FILE = 1100,
    IDC_PROGRESS_BAR = 1101,
    IDC_PROGRESS_COUNT = 1102,
    IDC_STOP = 1103,
};

namespace mivo::app {

inline constexpr const char* kMainDialogName = "IDD_MAIN_DIALOG";
inline constexpr const char* kProgressDialogName = "IDD_PROGRESS_DIALOG";

// Registers the image and layout handlers and the compiled-in layout. Called
// once, before the first window is made.
void LoadResources();

// The size a layout gives its window, in dialog units: the layout is the one
// home of each window's size.
[[nodiscard]] wxSize TemplateSizeInDialogUnits(const char* layoutName);

// The layout's face replaced by face, its size kept. Called before a window
// is made from the layout.
void UseSystemFaceInLayout(const char* layoutName, const wxString& face);

// IDR_MAINFRAME at 16, 32 and 48 pixels.
[[nodiscard]] wxIconBundle MainFrameIcons();

}  // namespace mivo::app
