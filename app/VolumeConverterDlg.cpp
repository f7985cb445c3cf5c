#include "VolumeConverterDlg.h"

#include "EngineStrings.h"
#include "MessageBoxes.h"
#include "Resources.h"

#include "ConversionRun.h"
#include "DroppedFileList.h"
#include "TextsAndLimits.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/xrc/xmlres.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

constexpr int kClientWidthInDialogUnits = 322;
constexpr int kClientHeightInDialogUnits = 140;

// The list box as the template describes it, where GTK differs: GTK gives a
// list box an overlay horizontal scroll bar for long paths, but this one has
// none, so long paths are cut off at the right edge; and rows of one fixed
// height, so that GTK does not measure each of up to 99,999 rows.
void PrepareFileList(wxListBox& list)
{
#ifdef __WXGTK__
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list.GetHandle()), GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
    GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(list.GetHandle())));
    gtk_tree_view_column_set_sizing(gtk_tree_view_get_column(view, 0), GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
#else
    (void)list;
#endif
}

// Replaces the list box's items in one call. On GTK the tree view is detached
// from its rows meanwhile, or it would lay itself out again after every row
// removed or added.
void ReplaceListItems(wxListBox& list, std::size_t count, const wxString* items)
{
#ifdef __WXGTK__
    GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(list.GetHandle())));
    GtkTreeModel* rows = GTK_TREE_MODEL(g_object_ref(gtk_tree_view_get_model(view)));
    gtk_tree_view_set_model(view, nullptr);
    list.Set(static_cast<unsigned int>(count), items);
    gtk_tree_view_set_model(view, rows);
    g_object_unref(rows);
#else
    list.Set(static_cast<unsigned int>(count), items);
#endif
}

}  // namespace

// The message map: set-up, drops, the two buttons and the keys. wxDialog
// paints the window itself.
wxBEGIN_EVENT_TABLE(CVolumeConverterDlg, wxDialog)
    EVT_INIT_DIALOG(CVolumeConverterDlg::OnInitDialog)
    EVT_DROP_FILES(CVolumeConverterDlg::OnDropFiles)
    EVT_BUTTON(IDC_CONVERT, CVolumeConverterDlg::OnBnClickedConvert)
    EVT_BUTTON(IDC_EXIT, CVolumeConverterDlg::OnBnClickedExit)
    // Esc ends the dialog with Cancel and Enter (outside a button) with OK:
    // the layout has no OK or Cancel button to take them.
    EVT_CHAR_HOOK(CVolumeConverterDlg::OnCharHook)
wxEND_EVENT_TABLE()

CVolumeConverterDlg::CVolumeConverterDlg(wxWindow* parent)
    : icons_(mivo::app::MainFrameIcons())
{
    wxXmlResource::Get()->LoadDialog(this, parent, mivo::app::kMainDialogName);
    fileList_ = XRCCTRL(*this, "IDC_FILE_LIST", wxListBox);
    PrepareFileList(*fileList_);
    // The template's size was measured in the default font; measure it again
    // in the dialog's own.
    SetClientSize(ConvertDialogToPixels(wxSize(kClientWidthInDialogUnits, kClientHeightInDialogUnits)));
    Centre(wxBOTH);
}

void CVolumeConverterDlg::OnInitDialog(wxInitDialogEvent& event)
{
    SetIcons(icons_);
    DragAcceptFiles(true);
    // wxDialog's own set-up follows (the data transfer to the controls); wx
    // then gives the focus to the first control, the list box.
    event.Skip();
}

// A run keeps the UI thread, and GTK cannot answer a drag source meanwhile:
// the source gives up and the drop is refused, never handled late. The
// engine's busy test still guards the list against any drop during a run.
void CVolumeConverterDlg::OnDropFiles(wxDropFilesEvent& event)
{
    const wxString* files = event.GetFiles();
    const auto count = static_cast<std::size_t>(event.GetNumberOfFiles());
    const auto outcome =
        mivo::ReplaceDroppedFiles(count, [files](std::size_t i) { return mivo::app::PathBytes(files[i]); });
    switch (outcome) {
    case mivo::DropOutcome::IgnoredBusy:
        return;
    case mivo::DropOutcome::Accepted:
        // The engine now holds exactly these paths, as bytes.
        ReplaceListItems(*fileList_, count, files);
        return;
    case mivo::DropOutcome::TooMany:
        ReplaceListItems(*fileList_, 0, nullptr);
        mivo::app::ShowMessageBox(this, mivo::kTooManyFilesText);
        return;
    }
}

void CVolumeConverterDlg::OnBnClickedConvert(wxCommandEvent&)
{
    // A file exception passes on to the application object, which reports it.
    mivo::app::ShowMessageBox(this, mivo::ConvertAll());
}

void CVolumeConverterDlg::OnBnClickedExit(wxCommandEvent&)
{
    AcceptAndClose();
}

void CVolumeConverterDlg::OnCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        EndModal(wxID_CANCEL);
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // A focused button takes Enter itself (GTK activates it).
        if (dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
            AcceptAndClose();
            return;
        }
        break;
    default:
        break;
    }
    event.Skip();
}
