#include "VolumeConverterDlg.h"

#include "EngineStrings.h"
#include "MessageBoxes.h"
#include "NativePort.h"
#include "Resources.h"

#include "ConversionRun.h"
#include "DroppedFileList.h"
#include "TextsAndLimits.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/xrc/xmlres.h>

namespace {

constexpr int kClientWidthInDialogUnits = 322;
constexpr int kClientHeightInDialogUnits = 140;

}  // namespace

// The message map: set-up, drops, the two buttons and the keys. Painting is left to wxDialog and there is no drag-icon
// query: an iconified window is drawn by the window manager, on Windows by
// the taskbar and Alt+Tab, from the icons set in OnInitDialog (wxMSW hands
// the bundle's 16- and 32-pixel icons to WM_SETICON as ICON_SMALL and
// ICON_BIG). Windows paints no client area of a minimized window and asks
// WM_QUERYDRAGICON only of one dragged while minimized without a taskbar, so
// both are left to the system's defaults.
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
    mivo::app::PrepareFileList(*fileList_);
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
        mivo::app::ReplaceListItems(*fileList_, count, files);
        return;
    case mivo::DropOutcome::TooMany:
        mivo::app::ReplaceListItems(*fileList_, 0, nullptr);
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
