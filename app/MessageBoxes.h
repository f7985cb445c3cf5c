// The program's two kinds of message box. Both are owned by and centred on
// the given window, have an OK button only and the application's name as
// caption: the executable's file name without its extension.
#pragma once

#include <wx/window.h>

#include <string_view>

namespace mivo::app {

// A result or a refusal: no icon.
void ShowMessageBox(wxWindow* owner, std::string_view text);

// A file error escaped from a run: with the stop icon. text is in the
// file-name encoding, since it holds a path.
void ShowFileErrorBox(wxWindow* owner, std::string_view text);

// Whether one of these boxes is open: the dialog refuses drops meanwhile,
// as Windows refuses them to a window disabled by its modal box.
[[nodiscard]] bool AnyBoxOpen();

}  // namespace mivo::app
