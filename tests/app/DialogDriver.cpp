/*
 * Drives a CVolumeConverterDlg from inside its own modal loop and reads back what it shows. Test
 * steps are queued before the loop starts, send input as wx events or simulated keys, then pump
 * events until a condition on the dialog holds, because its work can outlast the handler that
 * started it. Message boxes and progress windows are observed through wx's modal hook and event
 * filter, so the dialog needs no test code of its own.
 */
#include "DialogDriver.h"

#include "files/FileListView.h"

#include "RunProgressDlg.h"
#include "run/DroppedFileList.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/generic/msgdlgg.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace mivo::test {

namespace {

constexpr int kWatchdogMilliseconds = 60'000;
constexpr auto kPumpLimit = std::chrono::seconds(10);

// Its timer fires only while events are being handled, which includes the loop of a nested modal
// box.
class Watchdog : public wxTimer {
public:
    void Notify() override
    {
        std::fputs("watchdog: the dialog did not end (a modal box left open?)\n", stderr);
        // _Exit skips destructors and exit handlers, so a dialog stuck in its modal loop cannot
        // hold up the exit.
        std::_Exit(3);
    }
};

}  // namespace

int RunModal(CVolumeConverterDlg& dialog, const std::function<void()>& steps)
{
    Watchdog watchdog;
    watchdog.StartOnce(kWatchdogMilliseconds);
    wxTheApp->SetTopWindow(&dialog);
    // Queued now and run once ShowModal handles events. Capturing steps by reference works because
    // this function does not return before the modal loop has ended.
    dialog.CallAfter([&dialog, &steps] {
        steps();
        if (dialog.IsModal()) {
            dialog.EndModal(kEndedByTest);
        }
    });
    const int result = dialog.ShowModal();
    // The dialog belongs to the caller and may be destroyed next, so the application must not keep
    // pointing to it.
    wxTheApp->SetTopWindow(nullptr);
    return result;
}

// Tests done() before the first yield, so a condition that already holds returns at once. The
// deadline is checked only between passes, so one slow handler can overrun it.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kPumpLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // With true, a call made during another yield returns quietly instead of raising a wx
        // assertion.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Drop(CVolumeConverterDlg& dialog, const std::vector<wxString>& paths)
{
    DeliverDrop(dialog, paths);
    EXPECT_TRUE(WaitUntilIdle(dialog)) << "the drop was never listed";
}

void DeliverDrop(CVolumeConverterDlg& dialog, const std::vector<wxString>& paths)
{
    // wxDropFilesEvent takes ownership of a new[] array.
    auto* files = new wxString[paths.size()];
    std::copy(paths.begin(), paths.end(), files);
    wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(paths.size()), files);
    drop.SetEventObject(&dialog);
    dialog.HandleWindowEvent(drop);
}

bool WaitUntilIdle(CVolumeConverterDlg& dialog)
{
    return PumpUntil([&] { return !dialog.Busy(); });
}

void Click(CVolumeConverterDlg& dialog, int buttonId)
{
    auto* button = wxDynamicCast(dialog.FindWindow(buttonId), wxButton);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, buttonId);
    click.SetEventObject(button);
    button->HandleWindowEvent(click);
}

// The order matters: keys reach a control only while its top-level window is active, so activation
// is awaited before the control's focus is set.
void GiveFocus(CVolumeConverterDlg& dialog, wxWindow& window)
{
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(dialog.GetHandle()));
    gdk_window_focus(surface, GDK_CURRENT_TIME);
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(dialog.GetHandle())); }))
        << "the dialog never got the keyboard";
    window.SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == &window; })) << "the control never got the focus";
}

void PressKey(CVolumeConverterDlg& dialog, wxWindow& window, int key, int modifiers)
{
    GiveFocus(dialog, window);
    wxUIActionSimulator keyboard;
    keyboard.Char(key, modifiers);
    wxTheApp->Yield(true);
}

std::vector<wxString> ListedRows(const CVolumeConverterDlg& dialog)
{
    const wxArrayString strings = dialog.FileList()->GetStrings();
    return std::vector<wxString>(strings.begin(), strings.end());
}

std::vector<wxString> RowsOf(const std::vector<wxString>& paths)
{
    std::vector<wxString> rows;
    for (const wxString& path : paths) {
        const wxScopedCharBuffer utf8 = path.utf8_str();
        const std::string row = RowText(std::string_view(utf8.data(), utf8.length()));
        rows.push_back(wxString::FromUTF8(row.data(), row.size()));
    }
    return rows;
}

std::vector<std::string> EnginePaths(const CVolumeConverterDlg& dialog)
{
    return dialog.Paths();
}

// Returning an ID other than wxID_NONE makes ShowModal return it without displaying the box;
// wxID_NONE means this dialog was not the expected one.
int ExpectBox::OnInvoked(wxDialog* dialog) const
{
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (box == nullptr) {
        return wxID_NONE;
    }
    into_->shown = true;
    into_->message = box->GetMessage();
    into_->caption = box->GetCaption();
    into_->style = box->GetMessageDialogStyle();
    into_->owner = dialog->GetParent();
    into_->generic = dynamic_cast<wxGenericMessageDialog*>(dialog) != nullptr;
    for (const wxWindow* window : wxTopLevelWindows) {
        if (dynamic_cast<const CRunProgressDlg*>(window) != nullptr && window->IsShown()) {
            into_->progressShown = true;
        }
    }
    // Runs after the recording, so the callback already finds shown set.
    if (whileOpen_) {
        whileOpen_();
    }
    return wxID_OK;
}

int ProgressWindowWatch::FilterEvent(wxEvent& event)
{
    if (dynamic_cast<CRunProgressDlg*>(event.GetEventObject()) != nullptr) {
        seen_ = true;
    }
    // Event_Skip lets the event go on to its normal handlers; the filter only watches.
    return Event_Skip;
}

}  // namespace mivo::test
