// The main dialog: the list of dropped files and the buttons "変換" and
// "終了", laid out by the compiled-in template IDD_MAIN_DIALOG at its least
// size; a larger window gives the list the room added.
//
// Files arrive by a drop, by the command line, by Ctrl+V (files copied in
// the file manager) and by Ctrl+O or Ctrl+Shift+O (a chooser of files or of
// folders): all four hand their paths to TakePaths, so that each is listed
// exactly as a drop of the same paths would be.
//
// Rows read "name — folder" (the path whole in the row's tooltip); Delete and
// the list's context menu remove the selected rows, Ctrl+A selects them all.
//
// Work that can take long (a run, the listing of a drop) runs off the UI
// thread, so the window keeps answering; meanwhile the dialog is busy: both
// buttons are disabled, drops are refused (the drag source is told so, as
// it is while a box is open), and after a moment the progress window opens
// over it.
#pragma once

#include "OffUiThread.h"

#include "RunProgress.h"
#include "TextsAndLimits.h"
#include "files/DroppedPaths.h"
#include "run/DroppedFileList.h"
#include "run/LevelReport.h"
#include "run/RunOutcome.h"

#include <wx/dialog.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CRunProgressDlg;
class wxListBox;

class CVolumeConverterDlg : public wxDialog {
public:
    // files: the paths the program was started with, listed as a drop of
    // them would be once the dialog is up.
    explicit CVolumeConverterDlg(wxWindow* parent, std::vector<wxString> files = {});
    ~CVolumeConverterDlg() override;

    // The list box IDC_FILE_LIST.
    [[nodiscard]] wxListBox* FileList() const { return fileList_; }
    // The listed paths as the run takes them: bytes in the file-name
    // encoding, one per row of the list box.
    [[nodiscard]] const mivo::DroppedFileList& Paths() const { return paths_; }
    // The progress window while it is open, else null.
    [[nodiscard]] CRunProgressDlg* ProgressWindow() const { return progress_; }
    // Whether a run or a listing is in progress.
    [[nodiscard]] bool Busy() const { return run_.Running() || listing_.Running() || levels_.Running(); }

    // Lists paths as a drop of them would be, unless the dialog is busy or a
    // box is open; returns whether it took them.
    bool TakePaths(const std::vector<wxString>& paths);
    // Ctrl+V: the files on the clipboard, taken as a drop of them.
    void PasteFiles();
    // Ctrl+O, Ctrl+Shift+O: the files or folders chosen, taken as a drop of them.
    void OpenFiles();
    void OpenFolders();
    // Delete: the selected rows leave the list (not while busy); the row
    // after them is selected.
    void RemoveSelectedRows();
    // Ctrl+I, a double click on a row or the row's menu: the levels window
    // of the selected file, read off the UI thread, unless busy or a box is
    // open.
    void ShowLevelsOfSelectedFile();

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnBnClickedConvert(wxCommandEvent& event);
    void OnBnClickedExit(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnProgressDelay(wxTimerEvent& event);
    void OnProgressPoll(wxTimerEvent& event);
    void OnListMotion(wxMouseEvent& event);
    void OnRemoveRows(wxCommandEvent& event);
    void OnFileListDoubleClick(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnShowLevels(wxCommandEvent& event);

    void ListDroppedPaths(const std::vector<wxString>& paths);
    void OnListed(mivo::ExpandResult listed, std::exception_ptr failure);
    void OnRunEnded(mivo::RunOutcome outcome, std::exception_ptr failure);
    void OnLevelsRead(std::size_t row, mivo::FileLevels file, std::exception_ptr failure);
    [[nodiscard]] bool WorkEnded(std::exception_ptr failure);
    void BeginBusy();
    void EndBusy();
    void UpdateProgress();
    void ShowFailedFile(std::optional<std::size_t> failedIndex);
    void ShowRows();
    void ShowRowTooltip(int row);
    void LayOut();
    void UpdateDropAcceptance();
    void ShowBox(std::string_view text, const wxString& aboutFile = {});

    // Drops are refused while one lives: a box or a chooser is open.
    class DropsRefused {
    public:
        explicit DropsRefused(CVolumeConverterDlg& dialog);
        ~DropsRefused();
        DropsRefused(const DropsRefused&) = delete;
        DropsRefused& operator=(const DropsRefused&) = delete;

    private:
        CVolumeConverterDlg& dialog_;
    };

    wxListBox* fileList_ = nullptr;
    wxIconBundle icons_;
    // The client size and the controls' places of the layout, in pixels:
    // the least size, and what a larger window adds room to.
    wxSize designedSize_;
    wxRect designedList_;
    wxPoint designedConvert_;
    wxPoint designedExit_;
    bool acceptingDrops_ = false;
    // The row whose path the list's tooltip shows (wxNOT_FOUND: the ways of
    // adding files; kNoTooltip: none is set), and whether a tooltip may show at all: none while a box
    // or a chooser is open, which it would cover.
    static constexpr int kNoTooltip = -2;
    int tooltipRow_ = wxNOT_FOUND;
    bool tooltipsShown_ = true;
    int refusingDrops_ = 0;
    bool inDrop_ = false;  // in OnDropFiles, called by the drop target
    std::vector<wxString> startupFiles_;
    wxTimer progressDelay_;
    wxTimer progressPoll_;
    CRunProgressDlg* progress_ = nullptr;
    // The control that had the keyboard when the dialog became busy.
    wxWindow* focusBeforeBusy_ = nullptr;
    // The close box was pressed during a run: end once it has stopped.
    bool endWhenDone_ = false;
    // What the last accepted drop listed; a run reads it on its own thread,
    // and nothing changes it while the dialog is busy.
    mivo::DroppedFileList paths_;
    // How far the run has come: counted by the run, polled by the progress
    // window's timer.
    mivo::ProgressCounter runProgress_;
    // The paths a listing has found so far, and the request to stop it:
    // written on the listing's thread and by "中止", read by the progress
    // window's timer and the listing.
    std::atomic<std::size_t> listedCount_{0};
    std::atomic<bool> listingStopRequested_{false};
    // Last, so that their threads end before anything they use or report to goes.
    mivo::app::OffUiThread<mivo::ExpandResult> listing_;
    mivo::app::OffUiThread<mivo::RunOutcome> run_;
    mivo::app::OffUiThread<mivo::FileLevels> levels_;

    wxDECLARE_EVENT_TABLE();
};
