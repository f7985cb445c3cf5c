// What the program needs of GTK 3 beyond wxWidgets: the file list box, where
// a wxListBox is a tree view in a scrolled window, message boxes, and the
// files a file manager copies to the clipboard.
#include "NativePort.h"

#include "EngineStrings.h"

#include "files/CopiedFiles.h"
#include "files/FileListView.h"

#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
// After <wx/msgdlg.h>, which it builds on.
#include <wx/generic/msgdlgg.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mivo::app {

// The .deb is installed by the package manager, which replaces a running
// program safely.
void MarkProgramRunning() {}

namespace {

// A box's title bar holds, beside its caption, the window manager's icon and
// buttons: room for them, in heights of the caption's text.
constexpr int kTitleBarExtrasInTextHeights = 6;
// The column is as wide as the widest of this many longest paths: measuring
// every one of 99,999 paths would take longer than the drop itself.
constexpr std::size_t kPathsMeasured = 64;

GtkTreeView* TreeView(wxListBox& list)
{
    return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(list.GetHandle())));
}

GtkTreeViewColumn* Column(wxListBox& list)
{
    return gtk_tree_view_get_column(TreeView(list), 0);
}

GtkCellRenderer* TextRenderer(wxListBox& list)
{
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(Column(list)));
    GtkCellRenderer* text = nullptr;
    for (GList* cell = cells; cell != nullptr; cell = cell->next) {
        if (GTK_IS_CELL_RENDERER_TEXT(cell->data)) {
            text = GTK_CELL_RENDERER(cell->data);
        }
    }
    g_list_free(cells);
    return text;
}

// Where the dialog puts the list, and how much of its height is not rows
// (borders and any horizontal scroll bar), kept on the list's scrolled
// window.
struct ListPlace {
    wxRect room;
    int frame = 0;
    int rowPitch = 0;
};

ListPlace& PlaceOf(wxListBox& list)
{
    auto* widget = G_OBJECT(list.GetHandle());
    auto* place = static_cast<ListPlace*>(g_object_get_data(widget, "mivo-list-place"));
    if (place == nullptr) {
        place = new ListPlace;
        g_object_set_data_full(widget, "mivo-list-place", place, [](gpointer data) {
            delete static_cast<ListPlace*>(data);
        });
    }
    return *place;
}

// As on Windows, rows are as tall as the text and the list as tall as the
// whole rows that fit: run whenever the visible area changes (the window
// resized, a horizontal scroll bar come or gone), it measures the rows and
// the frame and, where the list's height is not frame and whole rows, sets
// it so.
void FitWholeRows(GtkWidget* view, GdkRectangle* visible, gpointer data)
{
    auto& list = *static_cast<wxListBox*>(data);
    GtkCellRenderer* text = TextRenderer(list);
    gint separator = 0;
    gtk_widget_style_get(view, "vertical-separator", &separator, nullptr);
    gint fixedHeight = 0;
    gtk_cell_renderer_get_fixed_size(text, nullptr, &fixedHeight);
    gtk_cell_renderer_set_fixed_size(text, -1, -1);
    gint textHeight = 0;
    gtk_cell_renderer_get_preferred_height(text, view, nullptr, &textHeight);
    const int rowHeight = std::max(1, textHeight);
    gtk_cell_renderer_set_fixed_size(text, -1, rowHeight);
    if (rowHeight != fixedHeight) {
        // The tree view measures its one row height again, and its columns
        // too: without that a second change could keep the row height
        // measured before.
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), FALSE);
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
        GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(view));
        for (GList* column = columns; column != nullptr; column = column->next) {
            gtk_tree_view_column_queue_resize(GTK_TREE_VIEW_COLUMN(column->data));
        }
        g_list_free(columns);
    }
    ListPlace& place = PlaceOf(list);
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(list.GetHandle()));
    place.frame = height - visible->height;
    place.rowPitch = rowHeight + separator;
    if (place.room.IsEmpty()) {
        return;  // not yet placed by the dialog
    }
    const int wholeRows = WholeRowsHeight(place.room.height, place.frame, place.rowPitch);
    if (wholeRows != height) {
        // Not while GTK allocates: once it has, as the dialog would.
        list.CallAfter([&list, wholeRows] {
            const wxRect room = PlaceOf(list).room;
            list.SetSize(room.x, room.y, room.width, wholeRows);
        });
    }
}

// wxGTK's list box takes Enter on a selected row as a double click and stops
// it there, before the dialog's key handling (wxEVT_CHAR_HOOK) sees it; so
// that Enter ends the dialog with or without a selection, such an Enter is
// handed to the dialog first. An emission hook runs before every handler.
gboolean OnKeyEmission(GSignalInvocationHint*, guint, const GValue* params, gpointer data)
{
    auto& list = *static_cast<wxListBox*>(data);
    if (g_value_get_object(&params[0]) != TreeView(list)) {
        return TRUE;  // another widget's key: keep the hook
    }
    const auto* key = static_cast<const GdkEventKey*>(g_value_get_boxed(&params[1]));
    const bool enter = key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter ||
                       key->keyval == GDK_KEY_ISO_Enter;
    const bool selected = gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(TreeView(list))) > 0;
    if (key->type == GDK_KEY_PRESS && enter && selected) {
        wxKeyEvent hook(wxEVT_CHAR_HOOK);
        hook.m_keyCode = key->keyval == GDK_KEY_KP_Enter ? WXK_NUMPAD_ENTER : WXK_RETURN;
        hook.SetEventObject(&list);
        hook.ResumePropagation(wxEVENT_PROPAGATE_MAX);
        list.HandleWindowEvent(hook);
    }
    return TRUE;
}

// The hook lives as long as the list's tree view.
void HandEnterToTheDialog(wxListBox& list)
{
    const guint signal = g_signal_lookup("key-press-event", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(signal, 0, OnKeyEmission, &list, nullptr);
    g_signal_connect(TreeView(list), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer id) {
                         g_signal_remove_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET),
                                                       static_cast<gulong>(reinterpret_cast<std::uintptr_t>(id)));
                     }),
                     reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(hook)));
}

// The widest of the longest paths, in pixels of the list's font, with the
// cell's own padding.
int ColumnWidth(wxListBox& list, std::size_t count, const wxString* items)
{
    std::vector<const wxString*> longest;
    longest.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        longest.push_back(&items[i]);
    }
    const std::size_t measured = std::min(count, kPathsMeasured);
    std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(measured), longest.end(),
                      [](const wxString* a, const wxString* b) { return a->length() > b->length(); });
    int widest = 0;
    for (std::size_t i = 0; i < measured; ++i) {
        widest = std::max(widest, list.GetTextExtent(*longest[i]).x);
    }
    gint xpad = 0;
    gtk_cell_renderer_get_padding(TextRenderer(list), &xpad, nullptr);
    return widest + 2 * xpad;
}

// Adds a realize hook for one widget's window and removes it on every way out.
class RealizeHook {
public:
    RealizeHook(GSignalEmissionHook hook, gpointer data)
        : signal_(g_signal_lookup("realize", GTK_TYPE_WIDGET)),
          id_(g_signal_add_emission_hook(signal_, 0, hook, data, nullptr))
    {
    }
    ~RealizeHook() { g_signal_remove_emission_hook(signal_, id_); }
    RealizeHook(const RealizeHook&) = delete;
    RealizeHook& operator=(const RealizeHook&) = delete;

private:
    guint signal_;
    gulong id_;
};

// GTK sizes a box to its text alone, and the window manager then shortens a
// longer caption ("Mi…er"); as on Windows, the box is made wide enough for
// the whole caption. Both kinds of box make their GTK window inside
// ShowModal, so the width is set as that window is realized, before it is
// shown and the window manager centres it on the owner.
void ShowWithWholeCaption(wxMessageDialogBase& box, const wxString& description)
{
    wxScreenDC screen;
    screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    const wxSize caption = screen.GetTextExtent(box.GetCaption());
    struct Widening {
        wxMessageDialogBase* box;
        int width;
        wxScopedCharBuffer description;
    } widening{&box, caption.x + kTitleBarExtrasInTextHeights * caption.y, description.utf8_str()};
    const auto onRealize = [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
        auto* w = static_cast<Widening*>(data);
        if (g_value_get_object(&params[0]) == w->box->GetHandle()) {
            auto* window = GTK_WIDGET(w->box->GetHandle());
            gtk_widget_set_size_request(window, w->width, -1);
            if (w->description.length() > 0) {
                atk_object_set_description(gtk_widget_get_accessible(window), w->description.data());
            }
        }
        return TRUE;  // the hook stays until ShowModal has returned
    };
    const RealizeHook hook(onRealize, &widening);
    box.ShowModal();
}

}  // namespace

void PrepareFileList(wxListBox& list)
{
    auto* scrolled = GTK_SCROLLED_WINDOW(list.GetHandle());
    gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // A bar that is there, as on Windows, not one that shows on hover only.
    gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
    // Rows of one fixed height, so that GTK does not measure each of up to
    // 99,999 rows, and a column as wide as set by ReplaceListItems.
    GtkTreeView* view = TreeView(list);
    // No padding above and below the text, as in a Windows list box, and no
    // room for a tree's expander, which sets the least row height (18 px).
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "treeview { -GtkTreeView-expander-size: 0; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gint xpad = 0;
    gtk_cell_renderer_get_padding(TextRenderer(list), &xpad, nullptr);
    gtk_cell_renderer_set_padding(TextRenderer(list), xpad, 0);
    gtk_tree_view_column_set_sizing(Column(list), GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
    g_signal_connect(view, "size-allocate", G_CALLBACK(FitWholeRows), &list);
    HandEnterToTheDialog(list);
}

// wxGTK makes a static text the mnemonic widget's label of the next control
// that takes the keyboard, and GTK makes the accessible relations "label for"
// and "labelled by" from that: the label before the list relates to the
// list's scrolled window. The tree view in it, which a screen reader meets
// when the list has the focus, takes the label's text as its name.
void NameByLabel(wxListBox& list, wxStaticText& label)
{
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(TreeView(list))), label.GetLabel().utf8_str());
}

void NameForScreenReaders(wxWindow& window, const wxString& name)
{
    atk_object_set_name(gtk_widget_get_accessible(window.GetHandle()), name.utf8_str());
}

// wxGTK sets the mnemonic widget again whenever it lays out the tab order.
void KeepUnrelated(wxStaticText& text)
{
    GtkLabel* label = GTK_LABEL(text.GetHandle());
    gtk_label_set_mnemonic_widget(label, nullptr);
    g_signal_connect(label, "notify::mnemonic-widget", G_CALLBACK(+[](GtkLabel* self, GParamSpec*, gpointer) {
                         if (gtk_label_get_mnemonic_widget(self) != nullptr) {
                             gtk_label_set_mnemonic_widget(self, nullptr);
                         }
                     }),
                     nullptr);
}

// With the frame and the rows as last measured (FitWholeRows measures them
// again once GTK has laid the list out, and corrects the height if the
// frame has changed meanwhile).
void PlaceFileList(wxListBox& list, const wxRect& room)
{
    ListPlace& place = PlaceOf(list);
    place.room = room;
    list.SetSize(room.x, room.y, room.width, WholeRowsHeight(room.height, place.frame, place.rowPitch));
}

// The tree view's cursor is the row a screen reader reads when the view
// takes the focus; setting it selects that row alone.
void FocusRow(wxListBox& list, unsigned int row)
{
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
    gtk_tree_view_set_cursor(TreeView(list), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    list.SetFocus();
    list.EnsureVisible(static_cast<int>(row));
}

void SelectAllRows(wxListBox& list)
{
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(TreeView(list)));
}

// What file managers put there: GNOME's (Nautilus, Nemo, Caja, Thunar) list
// after "copy" or "cut", or the standard URI list (KDE, PCManFM).
std::vector<wxString> FilesOnClipboard(wxWindow&)
{
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    for (const char* target : {"x-special/gnome-copied-files", "text/uri-list"}) {
        GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string(target));
        if (data == nullptr) {
            continue;
        }
        gint length = 0;
        const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
        const std::vector<std::string> paths =
            PathsFromUriList(std::string_view(reinterpret_cast<const char*>(bytes), std::max(0, length)));
        gtk_selection_data_free(data);
        std::vector<wxString> files;
        files.reserve(paths.size());
        for (const std::string& path : paths) {
            files.push_back(PathString(path));
        }
        return files;
    }
    return {};
}

std::vector<wxString> ChooseFiles(wxWindow& owner, const wxString& caption, const wxString& filter)
{
    wxFileDialog chooser(&owner, caption, "", "", filter, wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) {
        return {};
    }
    wxArrayString chosen;
    chooser.GetPaths(chosen);
    return std::vector<wxString>(chosen.begin(), chosen.end());
}

std::vector<wxString> ChooseFolders(wxWindow& owner, const wxString& caption)
{
    wxDirDialog chooser(&owner, caption, "", wxDD_DIR_MUST_EXIST | wxDD_MULTIPLE);
    if (chooser.ShowModal() != wxID_OK) {
        return {};
    }
    wxArrayString chosen;
    chooser.GetPaths(chosen);
    return std::vector<wxString>(chosen.begin(), chosen.end());
}

wxString SystemMessageFace()
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
}

// GTK gives the window manager the least size as the window's size hints.
void KeepLeastSize(wxWindow&) {}

// wxGTK hands a drop's paths over as they came, in one pass.
void PrepareDropTarget(wxWindow&) {}

// The dialog is modal, and GTK gives a modal window's group all input; in
// a group of its own the progress window takes its clicks, keys and close
// box while the dialog keeps its own.
void PrepareProgressWindow(wxWindow& window)
{
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(window.GetHandle()));
    g_object_unref(group);  // the window holds it
}

// The tree view is detached from its rows meanwhile, or it would lay itself
// out again after every row removed or added.
void ReplaceListItems(wxListBox& list, std::size_t count, const wxString* items)
{
    // wx reads the selection on each change of it, which it cannot while
    // the view has no rows: the selection goes first, and wx hears of no
    // change meanwhile.
    list.GTKDisableEvents();
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(TreeView(list)));
    GtkTreeView* view = TreeView(list);
    GtkTreeModel* rows = GTK_TREE_MODEL(g_object_ref(gtk_tree_view_get_model(view)));
    gtk_tree_view_set_model(view, nullptr);
    // Nor does it note the selection (a list of several) around the change,
    // which it would read from the detached view.
    const long style = list.GetWindowStyleFlag();
    list.SetWindowStyleFlag(style & ~(wxLB_MULTIPLE | wxLB_EXTENDED));
    list.Set(static_cast<unsigned int>(count), items);
    list.SetWindowStyleFlag(style);
    gtk_tree_view_column_set_fixed_width(Column(list), std::max(1, ColumnWidth(list, count, items)));
    gtk_tree_view_set_model(view, rows);
    g_object_unref(rows);
    list.GTKEnableEvents();
}

// GTK's own box for a plain one; it shows no icon at all, so the generic
// box draws the stop sign. The window manager centres a box on its owner.
void ShowBox(wxWindow* owner, const wxString& text, const wxString& caption, BoxIcon icon,
             const wxString& description)
{
    if (icon == BoxIcon::Stop) {
        wxGenericMessageDialog box(owner, text, caption, wxOK | wxICON_STOP);
        ShowWithWholeCaption(box, description);
    } else {
        wxMessageDialog box(owner, text, caption, wxOK | wxICON_NONE);
        ShowWithWholeCaption(box, description);
    }
}

// No GTK desktop standard for a window's progress on a taskbar or dock.
void ShowTaskbarProgress(wxWindow&, std::size_t, std::size_t) {}
void ClearTaskbarProgress(wxWindow&) {}

}  // namespace mivo::app
