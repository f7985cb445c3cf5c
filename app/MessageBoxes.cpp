#include "MessageBoxes.h"

#include "EngineStrings.h"
#include "NativePort.h"

#include <wx/app.h>
#include <wx/translation.h>

namespace mivo::app {

namespace {

// Boxes open on the UI thread, one inside another at most.
int openBoxes = 0;

void Show(wxWindow* owner, std::string_view text, BoxIcon icon)
{
    ++openBoxes;
    struct Closed {
        ~Closed() { --openBoxes; }
    } closed;
    // The engine's texts are the program's own (Japanese); the user's
    // language is chosen here, where they are shown.
    ShowBox(owner, wxGetTranslation(MessageString(text)), wxTheApp->GetAppName(), icon);
}

}  // namespace

void ShowMessageBox(wxWindow* owner, std::string_view text)
{
    Show(owner, text, BoxIcon::None);
}

void ShowFileErrorBox(wxWindow* owner, std::string_view text)
{
    Show(owner, text, BoxIcon::Stop);
}

bool AnyBoxOpen()
{
    return openBoxes > 0;
}

}  // namespace mivo::app
