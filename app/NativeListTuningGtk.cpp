// The file list box on GTK 3, where a wxListBox is a tree view in a scrolled
// window.
#include "NativeListTuning.h"

#include <wx/listbox.h>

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

}  // namespace mivo::app
