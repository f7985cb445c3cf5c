// The program's two kinds of message box. Both are owned by and centred on
// the given window, have an OK button only and the application's name as
// caption: the executable's file name without its extension.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <string_view>

namespace mivo::app {

// A result or a refusal: no icon. aboutFile, when not empty, is the file
// the text is about, told to screen readers (the box shows the text alone).
void ShowMessageBox(wxWindow* owner, std::string_view text, const wxString& aboutFile = {});

// A file error escaped from a run: with the stop icon. text holds the
// file's path; a line too wide for the box's part of the screen is wrapped
// at its spaces and folders, so that the file's name shows whole.
void ShowFileErrorBox(wxWindow* owner, std::string_view text, const wxString& aboutFile = {});

// Whether one of these boxes is open: the dialog refuses drops meanwhile,
// as Windows refuses them to a window disabled by its modal box.
[[nodiscard]] bool AnyBoxOpen();

}  // namespace mivo::app
