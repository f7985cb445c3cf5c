#include "VolumeConverterDlg.h"

#include "EngineStrings.h"
#include "LevelsView.h"
#include "MessageBoxes.h"
#include "NativePort.h"
#include "Resources.h"
#include "RunProgressDlg.h"

#include "TextsAndLimits.h"
#include "files/DroppedPaths.h"
#include "files/FileListView.h"
#include "files/PathDisplay.h"
#include "run/ConversionRun.h"
#include "run/RunControl.h"
#include "run/RunView.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/translation.h>
#include <wx/xrc/xmlres.h>

#include <span>
#include <utility>

namespace {

// A run (or listing) that ends sooner shows no progress window, so a short
// run looks as it always has.
constexpr int kProgressDelayMilliseconds = 500;
// How often the open progress window reads the run's progress.
constexpr int kProgressPollMilliseconds = 100;

enum : int {
    ID_PROGRESS_DELAY = 2000,
    ID_PROGRESS_POLL,
    ID_REMOVE_ROWS,
    ID_SHOW_LEVELS,
};

// One of the program's texts as the user reads it: in the user's language.
wxString Shown(std::string_view text)
{
    return wxGetTranslation(mivo::app::MessageString(text));
}

// An exception the work raised, reported as one raised in a handler is: by
// the application object (a file error in its error box).
void ReportOnUiThread(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        if (!wxTheApp->OnExceptionInMainLoop()) {
            throw;
        }
    }
}

}  // namespace

// Set-up, drops, the two buttons, the keys and the close box, the window's
// size, and the two timers of the progress window. Painting and the
// iconified window are left to the system: the window manager, on Windows
// the taskbar and Alt+Tab, draw an iconified window from the icons set in
// OnInitDialog.
wxBEGIN_EVENT_TABLE(CVolumeConverterDlg, wxDialog)
    EVT_INIT_DIALOG(CVolumeConverterDlg::OnInitDialog)
    EVT_DROP_FILES(CVolumeConverterDlg::OnDropFiles)
    EVT_BUTTON(IDC_CONVERT, CVolumeConverterDlg::OnBnClickedConvert)
    EVT_BUTTON(IDC_EXIT, CVolumeConverterDlg::OnBnClickedExit)
    // Esc ends the dialog with Cancel and Enter (outside a button) with OK:
    // the layout has no OK or Cancel button to take them.
    EVT_CHAR_HOOK(CVolumeConverterDlg::OnCharHook)
    EVT_CLOSE(CVolumeConverterDlg::OnClose)
    EVT_SIZE(CVolumeConverterDlg::OnSize)
    EVT_TIMER(ID_PROGRESS_DELAY, CVolumeConverterDlg::OnProgressDelay)
    EVT_TIMER(ID_PROGRESS_POLL, CVolumeConverterDlg::OnProgressPoll)
    // The list's menu: the levels window of a row and the removal of rows.
    // The levels window also opens by Ctrl+I (OnCharHook) and a double click
    // (bound to the list in the constructor); rows are removed by Delete too.
    EVT_CONTEXT_MENU(CVolumeConverterDlg::OnContextMenu)
    EVT_MENU(ID_SHOW_LEVELS, CVolumeConverterDlg::OnShowLevels)
    EVT_MENU(ID_REMOVE_ROWS, CVolumeConverterDlg::OnRemoveRows)
wxEND_EVENT_TABLE()

CVolumeConverterDlg::CVolumeConverterDlg(wxWindow* parent, std::vector<wxString> files)
    : icons_(mivo::app::MainFrameIcons()),
      startupFiles_(std::move(files)),
      progressDelay_(this, ID_PROGRESS_DELAY),
      progressPoll_(this, ID_PROGRESS_POLL)
{
    wxXmlResource::Get()->LoadDialog(this, parent, mivo::app::kMainDialogName);
    fileList_ = XRCCTRL(*this, "IDC_FILE_LIST", wxListBox);
    mivo::app::PrepareFileList(*fileList_);
    mivo::app::NameByLabel(*fileList_, *XRCCTRL(*this, "IDC_DROP_LABEL", wxStaticText));
    fileList_->SetToolTip(Shown(mivo::kFileListTooltipText));
    // The list's own events: its rows' tooltips, and a double click.
    fileList_->Bind(wxEVT_MOTION, &CVolumeConverterDlg::OnListMotion, this);
    fileList_->Bind(wxEVT_LEFT_DCLICK, &CVolumeConverterDlg::OnFileListDoubleClick, this);
    // The template's size was measured in the default font; measure it again
    // in the dialog's own. It is also the least size.
    designedSize_ = ConvertDialogToPixels(mivo::app::TemplateSizeInDialogUnits(mivo::app::kMainDialogName));
    designedList_ = fileList_->GetRect();
    designedConvert_ = FindWindow(IDC_CONVERT)->GetPosition();
    designedExit_ = FindWindow(IDC_EXIT)->GetPosition();
    SetClientSize(designedSize_);
    SetMinClientSize(designedSize_);
    mivo::app::KeepLeastSize(*this);
    Centre(wxBOTH);
}

// A run still going (the program is ending) stops before its next file.
CVolumeConverterDlg::~CVolumeConverterDlg()
{
    if (run_.Running()) {
        mivo::RequestStop();
    }
}

void CVolumeConverterDlg::OnInitDialog(wxInitDialogEvent& event)
{
    SetIcons(icons_);
    UpdateDropAcceptance();
    mivo::app::PrepareDropTarget(*this);
    if (!startupFiles_.empty()) {
        // Once the dialog is up, so that a refusal's box has it as owner.
        CallAfter([this] { ListDroppedPaths(std::exchange(startupFiles_, {})); });
    }
    // wxDialog's own set-up follows (the data transfer to the controls); wx
    // then gives the focus to the first control, the list box.
    event.Skip();
}

// The handler returns at once, so that the drag source's drag ends; the
// listing runs off the UI thread.
void CVolumeConverterDlg::OnDropFiles(wxDropFilesEvent& event)
{
    const wxString* files = event.GetFiles();
    inDrop_ = true;
    TakePaths(std::vector<wxString>(files, files + event.GetNumberOfFiles()));
    inDrop_ = false;
}

// Refused while busy and while a box is open (a box is modal: as Windows
// refuses a drop on a window its box disables).
bool CVolumeConverterDlg::TakePaths(const std::vector<wxString>& paths)
{
    if (Busy() || mivo::app::AnyBoxOpen() || paths.empty()) {
        return false;
    }
    ListDroppedPaths(paths);
    return true;
}

// Nothing happens when the clipboard holds no files.
void CVolumeConverterDlg::PasteFiles()
{
    if (Busy()) {
        return;
    }
    const std::vector<wxString> paths = mivo::app::FilesOnClipboard(*this);
    if (!paths.empty()) {
        TakePaths(paths);
    }
}

void CVolumeConverterDlg::OpenFiles()
{
    if (Busy()) {
        return;
    }
    std::vector<wxString> chosen;
    {
        const DropsRefused meanwhile(*this);
        chosen = mivo::app::ChooseFiles(*this, Shown(mivo::kOpenFilesCaption), Shown(mivo::kMidiFilesFilter));
    }
    if (!chosen.empty()) {
        TakePaths(chosen);
    }
}

void CVolumeConverterDlg::OpenFolders()
{
    if (Busy()) {
        return;
    }
    std::vector<wxString> chosen;
    {
        const DropsRefused meanwhile(*this);
        chosen = mivo::app::ChooseFolders(*this, Shown(mivo::kOpenFoldersCaption));
    }
    if (!chosen.empty()) {
        TakePaths(chosen);
    }
}

void CVolumeConverterDlg::ListDroppedPaths(const std::vector<wxString>& paths)
{
    std::vector<std::string> bytes;
    bytes.reserve(paths.size());
    for (const wxString& path : paths) {
        // In the system's separators, so that a folder given as "C:/songs"
        // lists "C:\songs\a.mid".
        bytes.push_back(mivo::WithSystemSeparators(mivo::app::PathBytes(path)));
    }
    BeginBusy();
    listedCount_ = 0;
    listingStopRequested_ = false;
    // Off the UI thread: a dropped folder may have a large tree to list.
    listing_.Start(
        *this,
        [dropped = std::move(bytes), count = &listedCount_, stop = &listingStopRequested_] {
            const mivo::ExpandWatch watch{
                [stop] { return stop->load(std::memory_order_relaxed); },
                [count](std::size_t listed) { count->store(listed, std::memory_order_relaxed); }};
            return mivo::ExpandDroppedPaths(dropped, watch);
        },
        [this](mivo::ExpandResult listed, std::exception_ptr failure) { OnListed(std::move(listed), failure); });
    UpdateDropAcceptance();  // busy now
}

// The end of work done off the UI thread: the dialog no longer busy, then
// the close box's end if it was pressed meanwhile, or the work's escaped
// exception reported. True when neither happened and the result is to be
// shown.
bool CVolumeConverterDlg::WorkEnded(std::exception_ptr failure)
{
    EndBusy();
    if (endWhenDone_) {
        EndModal(wxID_CANCEL);
        return false;
    }
    if (failure) {
        const DropsRefused meanwhile(*this);
        ReportOnUiThread(failure);
        return false;
    }
    return true;
}

void CVolumeConverterDlg::OnListed(mivo::ExpandResult listed, std::exception_ptr failure)
{
    if (!WorkEnded(failure)) {
        return;
    }
    // A drop that is refused, finds nothing or is stopped leaves the list as
    // it was: the user's list is not lost to a mistaken drop.
    switch (listed.outcome) {
    case mivo::ExpandOutcome::TooMany:
        ShowBox(mivo::kTooManyFilesText);
        return;
    case mivo::ExpandOutcome::Stopped:
        return;
    case mivo::ExpandOutcome::Complete:
        break;
    }
    if (listed.paths.empty()) {
        ShowBox(mivo::kNothingToListText);
        return;
    }
    paths_ = std::move(listed.paths);
    ShowRows();
}

// Each path as its row reads: the name first, then the folder.
void CVolumeConverterDlg::ShowRows()
{
    std::vector<wxString> rows;
    rows.reserve(paths_.size());
    for (const std::string& path : paths_) {
        // The buffer points into the string, which must outlive it.
        const wxString shown = mivo::app::PathString(path);
        const wxScopedCharBuffer utf8 = shown.utf8_str();
        const std::string row = mivo::RowText(std::string_view(utf8.data(), utf8.length()));
        rows.push_back(wxString::FromUTF8(row.data(), row.size()));
    }
    mivo::app::ReplaceListItems(*fileList_, rows.size(), rows.data());
    tooltipRow_ = kNoTooltip;  // the rows are others now
    ShowRowTooltip(wxNOT_FOUND);
    LayOut();  // a horizontal scroll bar may have come or gone
}

void CVolumeConverterDlg::RemoveSelectedRows()
{
    wxArrayInt selected;
    if (Busy() || fileList_->GetSelections(selected) == 0) {
        return;
    }
    const std::vector<std::size_t> rows(selected.begin(), selected.end());
    mivo::RowsRemoved left = mivo::RemoveRows(std::move(paths_), rows);
    paths_ = std::move(left.paths);
    ShowRows();
    if (left.selectAfter) {
        mivo::app::FocusRow(*fileList_, static_cast<unsigned>(*left.selectAfter));
    }
}

void CVolumeConverterDlg::OnRemoveRows(wxCommandEvent&)
{
    RemoveSelectedRows();
}

// The row under the pointer names its whole path; elsewhere the list tells
// the ways of adding files.
void CVolumeConverterDlg::OnListMotion(wxMouseEvent& event)
{
    event.Skip();
    ShowRowTooltip(fileList_->HitTest(event.GetPosition()));
}

void CVolumeConverterDlg::ShowRowTooltip(int row)
{
    if (!tooltipsShown_) {
        return;
    }
    if (row != wxNOT_FOUND && static_cast<std::size_t>(row) >= paths_.size()) {
        row = wxNOT_FOUND;
    }
    if (row == tooltipRow_) {
        return;
    }
    tooltipRow_ = row;
    fileList_->SetToolTip(row == wxNOT_FOUND ? Shown(mivo::kFileListTooltipText)
                                             : mivo::app::PathString(paths_[static_cast<std::size_t>(row)]));
}

void CVolumeConverterDlg::OnBnClickedConvert(wxCommandEvent&)
{
    if (Busy()) {
        return;
    }
    BeginBusy();
    // The list stays as it is while the run reads it: drops wait until the
    // dialog is no longer busy.
    run_.Start(
        *this,
        [paths = std::span<const std::string>(paths_), progress = &runProgress_] {
            return mivo::ConvertAll(paths, {.progress = progress});
        },
        [this](mivo::RunOutcome outcome, std::exception_ptr failure) { OnRunEnded(std::move(outcome), failure); });
    UpdateDropAcceptance();  // busy now
}

void CVolumeConverterDlg::OnRunEnded(mivo::RunOutcome outcome, std::exception_ptr failure)
{
    EndBusy();
    if (endWhenDone_) {
        EndModal(wxID_CANCEL);
        return;
    }
    ShowFailedFile(outcome.failedIndex);
    if (failure) {
        // An exception that escaped the run passes on to the application
        // object, which reports it.
        const DropsRefused meanwhile(*this);
        ReportOnUiThread(failure);
        return;
    }
    // The box's text is the run's; the file it is about is told to screen
    // readers with it.
    const bool aboutFile = outcome.failedIndex && *outcome.failedIndex < paths_.size();
    const wxString failedFile = aboutFile ? mivo::app::PathString(paths_[*outcome.failedIndex]) : wxString();
    if (outcome.fileError) {
        const DropsRefused meanwhile(*this);
        mivo::app::ShowFileErrorBox(this, outcome.fileError->what(), failedFile);
    } else {
        ShowBox(outcome.text, failedFile);
    }
    // The failing row takes the keyboard once the box has closed, so that a
    // screen reader reads which file it was.
    if (const auto row = mivo::RowToShowAfterRun(outcome.failedIndex, fileList_->GetCount())) {
        mivo::app::FocusRow(*fileList_, static_cast<unsigned>(*row));
    }
}

// The mouse's own double click on a row, not the list's activation, which
// GTK also gives for Enter: Enter in the list ends the program.
void CVolumeConverterDlg::OnFileListDoubleClick(wxMouseEvent& event)
{
    event.Skip();
    if (fileList_->HitTest(event.GetPosition()) != wxNOT_FOUND) {
        CallAfter([this] { ShowLevelsOfSelectedFile(); });
    }
}

// The list's menu, for the row under the pointer (selected alone first
// when it is not among the selected rows, as file managers do), or for the
// selected rows when the menu key opened it: the levels window of the
// first of them, and their removal from the list.
void CVolumeConverterDlg::OnContextMenu(wxContextMenuEvent& event)
{
    if (event.GetEventObject() != fileList_ || Busy()) {
        event.Skip();
        return;
    }
    if (event.GetPosition() != wxDefaultPosition) {
        const int row = fileList_->HitTest(fileList_->ScreenToClient(event.GetPosition()));
        if (row == wxNOT_FOUND) {
            return;
        }
        if (!fileList_->IsSelected(row)) {
            fileList_->DeselectAll();
            fileList_->SetSelection(row);
        }
    }
    wxArrayInt selected;
    if (fileList_->GetSelections(selected) == 0) {
        return;
    }
    wxMenu menu;
    menu.Append(ID_SHOW_LEVELS, Shown(mivo::kShowLevelsMenuText) + "\tCtrl+I");
    menu.Append(ID_REMOVE_ROWS, Shown(mivo::kRemoveRowsText) + "\tDelete");
    const DropsRefused meanwhile(*this);
    PopupMenu(&menu);
}

void CVolumeConverterDlg::OnShowLevels(wxCommandEvent&)
{
    ShowLevelsOfSelectedFile();
}

void CVolumeConverterDlg::ShowLevelsOfSelectedFile()
{
    wxArrayInt selected;
    const int row = fileList_->GetSelections(selected) > 0 ? selected[0] : wxNOT_FOUND;
    if (Busy() || mivo::app::AnyBoxOpen() || row == wxNOT_FOUND || static_cast<std::size_t>(row) >= paths_.size()) {
        return;
    }
    BeginBusy();
    levels_.Start(
        *this,
        [path = paths_[static_cast<std::size_t>(row)]] {
            mivo::LevelOffsetLists lists;
            return mivo::ReadFileLevels(path, lists, mivo::RunJobs::Default().threads);
        },
        [this, row](mivo::FileLevels file, std::exception_ptr failure) {
            OnLevelsRead(static_cast<std::size_t>(row), std::move(file), failure);
        });
    UpdateDropAcceptance();  // busy now
}

// A file that would not convert shows its text, and a file error its error
// box, as a run's would.
void CVolumeConverterDlg::OnLevelsRead(std::size_t row, mivo::FileLevels file, std::exception_ptr failure)
{
    if (!WorkEnded(failure)) {
        return;
    }
    if (file.fileError) {
        const DropsRefused meanwhile(*this);
        mivo::app::ShowFileErrorBox(this, file.fileError->what());
        return;
    }
    if (!file.text.empty()) {
        ShowBox(file.text);
        return;
    }
    const DropsRefused meanwhile(*this);
    CLevelsDlg view(this, wxFileName(mivo::app::PathString(paths_[row])).GetFullName(), file.levels);
    view.ShowModal();
}

// Nor does the list show its tooltip meanwhile: the pointer may rest on
// the list as the box opens, and the tooltip would cover the box.
CVolumeConverterDlg::DropsRefused::DropsRefused(CVolumeConverterDlg& dialog) : dialog_(dialog)
{
    if (dialog_.refusingDrops_++ == 0) {
        dialog_.tooltipsShown_ = false;
        dialog_.tooltipRow_ = kNoTooltip;
        dialog_.fileList_->UnsetToolTip();
    }
    dialog_.UpdateDropAcceptance();
}

CVolumeConverterDlg::DropsRefused::~DropsRefused()
{
    if (--dialog_.refusingDrops_ == 0) {
        dialog_.tooltipsShown_ = true;
        dialog_.ShowRowTooltip(wxNOT_FOUND);
    }
    dialog_.UpdateDropAcceptance();
}

// A box, during which drops are refused.
void CVolumeConverterDlg::ShowBox(std::string_view text, const wxString& aboutFile)
{
    const DropsRefused meanwhile(*this);
    mivo::app::ShowMessageBox(this, text, aboutFile);
}

// While busy or a box is open the window takes no drop, so that the drag
// source and the pointer show the refusal.
void CVolumeConverterDlg::UpdateDropAcceptance()
{
    if (inDrop_) {
        // The drop target is the caller: on GTK it goes only once its drop
        // has been handled to its end.
        CallAfter([this] { UpdateDropAcceptance(); });
        return;
    }
    const bool accept = !Busy() && !mivo::app::AnyBoxOpen() && refusingDrops_ == 0;
    if (accept != acceptingDrops_) {
        acceptingDrops_ = accept;
        DragAcceptFiles(accept);
    }
}

void CVolumeConverterDlg::OnSize(wxSizeEvent& event)
{
    LayOut();
    event.Skip();
}

// The list takes the room the window has beyond its least size; "変換" keeps
// its distance from the bottom edge, "終了" from the bottom and right edges.
// The list's port fits it to whole rows within its room.
void CVolumeConverterDlg::LayOut()
{
    if (fileList_ == nullptr || designedSize_ == wxSize()) {
        return;
    }
    const wxSize added = GetClientSize() - designedSize_;
    const wxSize room(std::max(0, added.x), std::max(0, added.y));
    mivo::app::PlaceFileList(*fileList_, wxRect(designedList_.GetPosition(), designedList_.GetSize() + room));
    FindWindow(IDC_CONVERT)->Move(designedConvert_ + wxSize(0, room.y));
    FindWindow(IDC_EXIT)->Move(designedExit_ + room);
}

// The file the run stopped at, selected and scrolled into view.
void CVolumeConverterDlg::ShowFailedFile(std::optional<std::size_t> failedIndex)
{
    if (const auto row = mivo::RowToShowAfterRun(failedIndex, fileList_->GetCount())) {
        const int index = static_cast<int>(*row);
        fileList_->DeselectAll();
        fileList_->SetSelection(index);
        fileList_->EnsureVisible(index);
    }
}

void CVolumeConverterDlg::BeginBusy()
{
    // A disabled button loses the keyboard focus, and GTK then gives it to
    // no control at all: the keys would reach nothing after the run. (The
    // list keeps it; focusing it again would select its first row.)
    wxWindow* focus = FindFocus();
    focusBeforeBusy_ = dynamic_cast<wxButton*>(focus) != nullptr && focus->GetParent() == this ? focus : nullptr;
    FindWindow(IDC_CONVERT)->Disable();
    FindWindow(IDC_EXIT)->Disable();
    progressDelay_.StartOnce(kProgressDelayMilliseconds);
}

void CVolumeConverterDlg::EndBusy()
{
    progressDelay_.Stop();
    progressPoll_.Stop();
    if (progress_ != nullptr) {
        progress_->Destroy();
        progress_ = nullptr;
        mivo::app::ClearTaskbarProgress(*this);
    }
    FindWindow(IDC_CONVERT)->Enable();
    FindWindow(IDC_EXIT)->Enable();
    UpdateDropAcceptance();
    if (focusBeforeBusy_ != nullptr) {
        focusBeforeBusy_->SetFocus();
    }
}

void CVolumeConverterDlg::OnProgressDelay(wxTimerEvent&)
{
    if (!Busy() || progress_ != nullptr) {
        return;
    }
    std::function<void()> stop;
    if (run_.Running()) {
        stop = [] { mivo::RequestStop(); };
    } else {
        stop = [this] { listingStopRequested_ = true; };
    }
    progress_ = new CRunProgressDlg(this, std::move(stop));
    UpdateProgress();
    progress_->Show();
    // Esc goes to the progress window, never to a box that is not yet open.
    progress_->StopButton()->SetFocus();
    progressPoll_.Start(kProgressPollMilliseconds);
}

void CVolumeConverterDlg::OnProgressPoll(wxTimerEvent&)
{
    UpdateProgress();
}

void CVolumeConverterDlg::UpdateProgress()
{
    if (progress_ == nullptr) {
        return;
    }
    if (!run_.Running()) {
        progress_->ShowListing(Shown(mivo::kListingText), listedCount_.load(std::memory_order_relaxed));
        return;
    }
    const mivo::RunProgress progress = runProgress_.Read();
    const auto current = mivo::CurrentFileIndex(progress);
    const wxString file = current && *current < paths_.size() ? mivo::app::PathString(paths_[*current]) : "";
    progress_->ShowRun(mivo::ProgressBarPosition(progress), mivo::app::MessageString(mivo::ProgressCountText(progress)),
                       file);
    mivo::app::ShowTaskbarProgress(*this, progress.finished, progress.total);
}

void CVolumeConverterDlg::OnBnClickedExit(wxCommandEvent&)
{
    AcceptAndClose();
}

// During a run the close box asks nothing: it stops the run, and the
// dialog ends once the run has stopped.
void CVolumeConverterDlg::OnClose(wxCloseEvent& event)
{
    if (!Busy()) {
        event.Skip();  // wxDialog's own: ends with Cancel
        return;
    }
    if (run_.Running()) {
        mivo::RequestStop();
    }
    endWhenDone_ = true;
    if (event.CanVeto()) {
        event.Veto();
    }
}

void CVolumeConverterDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    if (Busy() && (key == WXK_ESCAPE || enter)) {
        // Esc stops a run or a listing, as in the progress window; neither
        // key ends the dialog or reaches a box that is yet to open.
        if (key == WXK_ESCAPE && run_.Running()) {
            mivo::RequestStop();
        } else if (key == WXK_ESCAPE) {
            listingStopRequested_ = true;
        }
        return;
    }
    const bool inList = FindFocus() == fileList_ || (FindFocus() != nullptr && FindFocus()->GetParent() == fileList_);
    if (event.GetModifiers() == wxMOD_NONE && (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && inList) {
        RemoveSelectedRows();
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL && key == 'A' && inList) {
        mivo::app::SelectAllRows(*fileList_);
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL && key == 'V') {
        PasteFiles();
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL && key == 'O') {
        OpenFiles();
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL && key == 'I') {
        ShowLevelsOfSelectedFile();
        return;
    }
    if (event.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT) && key == 'O') {
        OpenFolders();
        return;
    }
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
