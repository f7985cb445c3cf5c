#include "MessageBoxes.h"

#include "EngineStrings.h"
#include "NativePort.h"

#include "files/PathDisplay.h"

#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/translation.h>

namespace mivo::app {

namespace {

// A box's text is at most this part of its screen's width: with the icon
// and the box's margins the box stays within about three quarters of it.
constexpr double kBoxTextScreenFraction = 0.55;

// Boxes open on the UI thread, one inside another at most.
int openBoxes = 0;

// text in lines no wider than a box's text may be on owner's screen, in the
// font the system's boxes use.
wxString WrappedForBox(wxWindow* owner, const wxString& text)
{
    const int display = owner != nullptr ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const int width = static_cast<int>(screen.width * kBoxTextScreenFraction);
    wxScreenDC measure;
    measure.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const auto fits = [&](std::string_view line) {
        return measure.GetTextExtent(wxString::FromUTF8(line.data(), line.size())).x <= width;
    };
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const std::string wrapped = WrapToFit(std::string_view(utf8.data(), utf8.length()), fits);
    return wxString::FromUTF8(wrapped.data(), wrapped.size());
}

void Show(wxWindow* owner, std::string_view text, BoxIcon icon, const wxString& aboutFile)
{
    ++openBoxes;
    struct Closed {
        ~Closed() { --openBoxes; }
    } closed;
    // The engine's texts are the program's own (Japanese); the user's
    // language is chosen here, where they are shown.
    ShowBox(owner, WrappedForBox(owner, wxGetTranslation(MessageString(text))), wxTheApp->GetAppName(), icon,
            aboutFile);
}

}  // namespace

void ShowMessageBox(wxWindow* owner, std::string_view text, const wxString& aboutFile)
{
    Show(owner, text, BoxIcon::None, aboutFile);
}

void ShowFileErrorBox(wxWindow* owner, std::string_view text, const wxString& aboutFile)
{
    Show(owner, text, BoxIcon::Stop, aboutFile);
}

bool AnyBoxOpen()
{
    return openBoxes > 0;
}

}  // namespace mivo::app
