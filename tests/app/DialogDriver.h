// Driving the real dialog in tests: modal runs, drops, clicks, keys, and the
// message boxes it shows.
#pragma once

#include "VolumeConverterDlg.h"

#include <wx/eventfilter.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <vector>

namespace mivo::test {

// ShowModal's result when the test steps, not the dialog, ended the run.
inline constexpr int kEndedByTest = 4242;

// Shows the dialog modally as the program does, runs steps inside its modal
// loop, and ends it unless the steps did. Returns ShowModal's result. A
// watchdog ends the process when the steps hang (a box nobody answers).
int RunModal(CVolumeConverterDlg& dialog, const std::function<void()>& steps);

// Handles pending events until done() holds or about ten seconds passed.
bool PumpUntil(const std::function<bool()>& done);

// Delivers a drop of paths to the dialog as wxGTK delivers a real one, and
// waits until the dialog has listed them (or refused them).
void Drop(CVolumeConverterDlg& dialog, const std::vector<wxString>& paths);
// The drop alone, for a dialog that may ignore it.
void DeliverDrop(CVolumeConverterDlg& dialog, const std::vector<wxString>& paths);

// Waits until the dialog's run or listing has ended and its outcome is shown.
bool WaitUntilIdle(CVolumeConverterDlg& dialog);

// Clicks the button as GTK reports a click: through wx's exception-safe
// event processing, which hands an escaped exception to the application.
void Click(CVolumeConverterDlg& dialog, int buttonId);

// Gives the dialog the keyboard (there is no window manager under Xvfb) and
// window the focus.
void GiveFocus(CVolumeConverterDlg& dialog, wxWindow& window);
// Gives window the focus as GiveFocus does, then presses key (with
// modifiers, wxMOD_*) as a real keyboard would.
void PressKey(CVolumeConverterDlg& dialog, wxWindow& window, int key, int modifiers = wxMOD_NONE);

// The list's rows as they read.
[[nodiscard]] std::vector<wxString> ListedRows(const CVolumeConverterDlg& dialog);
// The rows that list paths: each as the engine writes a path's row.
[[nodiscard]] std::vector<wxString> RowsOf(const std::vector<wxString>& paths);
// The paths a run of the dialog would convert, as bytes.
[[nodiscard]] std::vector<std::string> EnginePaths(const CVolumeConverterDlg& dialog);

// What a message box showed, recorded by ExpectBox.
struct ShownBox {
    bool shown = false;
    wxString message;
    wxString caption;
    long style = 0;
    wxWindow* owner = nullptr;
    bool generic = false;  // wxGenericMessageDialog (the one that draws icons on GTK)
    bool progressShown = false;  // the progress window was on screen as the box opened
};

// Expects one message box, native or generic, records it and answers OK;
// whileOpen runs as the box is open.
class ExpectBox : public wxExpectModalBase<wxDialog, ExpectBox> {
public:
    explicit ExpectBox(ShownBox& into, std::function<void()> whileOpen = {})
        : into_(&into), whileOpen_(std::move(whileOpen))
    {
    }

protected:
    int OnInvoked(wxDialog* dialog) const override;
    wxString GetDefaultDescription() const override { return "a message box"; }

private:
    ShownBox* into_;
    std::function<void()> whileOpen_;
};

// Whether any progress window was made while it lived: every event of one
// passes through wx's event filters.
class ProgressWindowWatch : public wxEventFilter {
public:
    ProgressWindowWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressWindowWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override;
    [[nodiscard]] bool Seen() const { return seen_; }

private:
    bool seen_ = false;
};

}  // namespace mivo::test
