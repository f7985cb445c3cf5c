#include "MessageBoxes.h"

#include "EngineStrings.h"

#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
// After <wx/msgdlg.h>, which it builds on.
#include <wx/generic/msgdlgg.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace mivo::app {

namespace {

wxString Caption()
{
    return wxTheApp->GetAppName();
}

// Shows a box. GTK sizes a box to its text alone, and the window manager then
// shortens a longer caption ("Mi…er"); as on Windows, the box is made wide
// enough for the whole caption: its width in bold, and room for the title
// bar's icon and buttons. Both kinds of box make their GTK window inside
// ShowModal, so the width is set as that window is realized, before it is
// shown and the window manager centres it on the owner.
void ShowWideEnoughForCaption(wxMessageDialogBase& box)
{
#ifdef __WXGTK__
    wxScreenDC screen;
    screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    const wxSize caption = screen.GetTextExtent(box.GetCaption());
    struct Widening {
        wxMessageDialogBase* box;
        int width;
        bool done;
    } widening{&box, caption.x + 6 * caption.y, false};
    const auto onRealize = [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
        auto* w = static_cast<Widening*>(data);
        if (g_value_get_object(&params[0]) != w->box->GetHandle()) {
            return TRUE;  // another widget: keep waiting
        }
        gtk_widget_set_size_request(GTK_WIDGET(w->box->GetHandle()), w->width, -1);
        w->done = true;
        return FALSE;  // removes the hook
    };
    const guint realize = g_signal_lookup("realize", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(realize, 0, onRealize, &widening, nullptr);
    box.ShowModal();
    if (!widening.done) {
        g_signal_remove_emission_hook(realize, hook);
    }
#else
    box.ShowModal();
#endif
}

}  // namespace

void ShowMessageBox(wxWindow* owner, std::string_view text)
{
    wxMessageDialog box(owner, MessageString(text), Caption(), wxOK | wxICON_NONE);
    ShowWideEnoughForCaption(box);
}

void ShowFileErrorBox(wxWindow* owner, std::string_view text)
{
    // The native GTK box shows no icon at all; the generic one draws the stop sign.
    wxGenericMessageDialog box(owner, PathText(text), Caption(), wxOK | wxICON_STOP);
    ShowWideEnoughForCaption(box);
}

}  // namespace mivo::app
