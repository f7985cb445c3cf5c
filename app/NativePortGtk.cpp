// What the dialog needs of GTK 3 beyond wxWidgets: the file list box, where
// a wxListBox is a tree view in a scrolled window, and message boxes.
#include "NativePort.h"

#include <wx/dcscreen.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include <gtk/gtk.h>

namespace mivo::app {

namespace {

GtkTreeView* TreeView(wxListBox& list)
{
    return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(list.GetHandle())));
}

}  // namespace

// GTK gives a list box an overlay horizontal scroll bar for long paths, but
// this one has none; and rows of one fixed height, so that GTK does not
// measure each of up to 99,999 rows.
void PrepareFileList(wxListBox& list)
{
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list.GetHandle()), GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
    GtkTreeView* view = TreeView(list);
    gtk_tree_view_column_set_sizing(gtk_tree_view_get_column(view, 0), GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
}

// The tree view is detached from its rows meanwhile, or it would lay itself
// out again after every row removed or added.
void ReplaceListItems(wxListBox& list, std::size_t count, const wxString* items)
{
    GtkTreeView* view = TreeView(list);
    GtkTreeModel* rows = GTK_TREE_MODEL(g_object_ref(gtk_tree_view_get_model(view)));
    gtk_tree_view_set_model(view, nullptr);
    list.Set(static_cast<unsigned int>(count), items);
    gtk_tree_view_set_model(view, rows);
    g_object_unref(rows);
}

// GTK sizes a box to its text alone, and the window manager then
// shortens a longer caption ("Mi…er"); as on Windows, the box is made wide
// enough for the whole caption: its width in bold, and room for the title
// bar's icon and buttons. Both kinds of box make their GTK window inside
// ShowModal, so the width is set as that window is realized, before it is
// shown and the window manager centres it on the owner.
void ShowBoxWithWholeCaption(wxMessageDialogBase& box)
{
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
}

}  // namespace mivo::app
