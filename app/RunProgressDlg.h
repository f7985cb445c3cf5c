// The progress window: opened over the dialog when a run (or the listing of
// a dropped folder) has not ended after a moment. It shows the file being
// converted (its path, shortened in the middle when long), a bar and "n / N"
// files (n the file in progress), and its button "中止", Esc and its close box
// all ask the run to stop; the window stays until the run has ended. While a
// drop is listed it says so, with the count of the paths listed so far.
#pragma once

#include "run/RunView.h"

#include <wx/dialog.h>

#include <cstddef>
#include <functional>

class wxButton;
class wxGauge;
class wxStaticText;

class CRunProgressDlg : public wxDialog {
public:
    // stop is called for each request to stop; without one "中止" stays
    // disabled.
    CRunProgressDlg(wxWindow* owner, std::function<void()> stop);

    // A run: the bar where the run stands, currentFile being converted
    // (empty once every file is written).
    void ShowRun(mivo::BarPosition bar, const wxString& countText, const wxString& currentFile);
    // A listing: what it does, and the paths listed so far; the bar moves to
    // show that it goes on.
    void ShowListing(const wxString& text, std::size_t listed);

    [[nodiscard]] wxStaticText* FileText() const { return file_; }
    [[nodiscard]] wxGauge* Bar() const { return bar_; }
    [[nodiscard]] wxStaticText* CountText() const { return count_; }
    [[nodiscard]] wxButton* StopButton() const { return stopButton_; }

private:
    void OnStop(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void RequestStop();
    [[nodiscard]] wxString ShortenedToFit(const wxString& path) const;
    static void SetLabelIfChanged(wxStaticText& text, const wxString& label);

    std::function<void()> stop_;
    wxStaticText* file_ = nullptr;
    wxGauge* bar_ = nullptr;
    wxStaticText* count_ = nullptr;
    wxButton* stopButton_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
