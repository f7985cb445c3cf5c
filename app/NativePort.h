// What the dialog needs of the toolkit's port that wxWidgets does not give
// as the window's design describes it: the file list box tuned to the native
// control beneath it, and message boxes that show their whole caption. One
// implementation per port, chosen by CMake.
#pragma once

#include <cstddef>

class wxListBox;
class wxMessageDialogBase;
class wxString;

namespace mivo::app {

// Once, after the dialog is loaded: no horizontal scroll bar (long paths are
// cut off at the right edge) and whatever else the port needs for the list to
// look and behave as the template says.
void PrepareFileList(wxListBox& list);

// Replaces the list box's items in one call, as fast as the port allows for
// up to the largest drop the list takes.
void ReplaceListItems(wxListBox& list, std::size_t count, const wxString* items);

// Shows box modally, at least wide enough for its whole caption.
void ShowBoxWithWholeCaption(wxMessageDialogBase& box);

}  // namespace mivo::app
