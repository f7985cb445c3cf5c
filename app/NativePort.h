// What the program needs of the toolkit's port that wxWidgets does not give
// as the window's design describes it: the file list box tuned to the native
// control beneath it, the message boxes, the clipboard's files, the folder
// chooser, and the taskbar's progress. One implementation per port, chosen by
// CMake.
#pragma once

#include <cstddef>
#include <vector>

class wxListBox;
class wxRect;
class wxStaticText;
class wxString;
class wxWindow;

namespace mivo::app {

// Whether an English session draws the window in the system's message face
// rather than the layout's Japanese one: on Windows, where the Japanese
// faces draw a path's backslash as a yen sign. GTK's paths have none.
#ifdef __WXMSW__
inline constexpr bool kSystemFaceForEnglish = true;
#else
inline constexpr bool kSystemFaceForEnglish = false;
#endif

// The face of the system's message boxes (Segoe UI on Windows).
[[nodiscard]] wxString SystemMessageFace();

// Once, at start-up: marks the program as running for as long as its
// process lives, where the system's installer needs to know (on Windows the
// named mutex that res/windows/installer.nsi tests before it replaces or
// removes the program).
void MarkProgramRunning();

// Once, after the dialog is loaded: whole rows, a horizontal scroll bar when
// a path is wider than the list, Enter handed to the dialog whether a row is
// selected or not, and whatever else the port needs for the list to look and
// behave as the template says.
void PrepareFileList(wxListBox& list);

// Once: the list is named by its label for screen readers.
void NameByLabel(wxListBox& list, wxStaticText& label);

// Once: window (a control drawn by the program, or one without text of its
// own such as the progress bar) is named for screen readers by name: its
// accessible name on GTK (AT-SPI), on Windows its window text and its
// accessible name property.
void NameForScreenReaders(wxWindow& window, const wxString& name);

// Once: a text that labels no control (the progress window's file and count)
// is never taken as the label of the control after it, which a screen reader
// would then read in that control's place.
void KeepUnrelated(wxStaticText& text);

// Puts the list in room (the dialog's client coordinates), as tall as the
// whole rows that fit in room's height, its frame and any horizontal scroll
// bar included: no part of a row shows, whatever room's height.
void PlaceFileList(wxListBox& list, const wxRect& room);

// Gives the list the keyboard with row as its current row, selected alone and
// in view: a screen reader then reads that row.
void FocusRow(wxListBox& list, unsigned int row);

// Selects every row of the list (Ctrl+A), in one call.
void SelectAllRows(wxListBox& list);

// The files (and folders) copied to the clipboard in the file manager, in
// their order; none when it holds no files.
[[nodiscard]] std::vector<wxString> FilesOnClipboard(wxWindow& window);

// The system's choosers of several existing files (filter as wxFileDialog
// takes it: "description|patterns|...") or of several folders, modal over
// owner; none when cancelled.
[[nodiscard]] std::vector<wxString> ChooseFiles(wxWindow& owner, const wxString& caption, const wxString& filter);
[[nodiscard]] std::vector<wxString> ChooseFolders(wxWindow& owner, const wxString& caption);

// Once, after the window's least size is set: no resizing makes it
// smaller, whoever resizes it (under Wine a window manager resizes the
// window's X11 window, and Windows' own least size is not asked).
void KeepLeastSize(wxWindow& window);

// Once, after DragAcceptFiles: a drop of up to the largest list (and
// beyond, to be refused) is read as fast as the port allows.
void PrepareDropTarget(wxWindow& window);

// Once, for the progress window: it takes input while the dialog under it
// is modal.
void PrepareProgressWindow(wxWindow& window);

// Replaces the list box's items in one call, as fast as the port allows for
// up to the largest drop the list takes.
void ReplaceListItems(wxListBox& list, std::size_t count, const wxString* items);

enum class BoxIcon { None, Stop };

// A modal message box owned by and centred on owner, with an OK button only,
// at least wide enough for its whole caption. description, when not empty,
// is the box's description for screen readers (the file a failure is
// about), read with its text; the box shows text alone.
void ShowBox(wxWindow* owner, const wxString& text, const wxString& caption, BoxIcon icon,
             const wxString& description);

// The progress of a run on the window's taskbar button, where the desktop
// has one that shows it; Clear ends the display.
void ShowTaskbarProgress(wxWindow& window, std::size_t finished, std::size_t total);
void ClearTaskbarProgress(wxWindow& window);

}  // namespace mivo::app
