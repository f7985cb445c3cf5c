#include "MessageBoxes.h"

#include "EngineStrings.h"

#include "NativePort.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
// After <wx/msgdlg.h>, which it builds on.
#include <wx/generic/msgdlgg.h>

namespace mivo::app {

namespace {

wxString Caption()
{
    return wxTheApp->GetAppName();
}

}  // namespace

void ShowMessageBox(wxWindow* owner, std::string_view text)
{
    wxMessageDialog box(owner, MessageString(text), Caption(), wxOK | wxICON_NONE);
    ShowBoxWithWholeCaption(box);
}

void ShowFileErrorBox(wxWindow* owner, std::string_view text)
{
    // The native GTK box shows no icon at all; the generic one draws the stop sign.
    wxGenericMessageDialog box(owner, MessageString(text), Caption(), wxOK | wxICON_STOP);
    ShowBoxWithWholeCaption(box);
}

}  // namespace mivo::app
