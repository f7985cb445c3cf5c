#include "RunProgressDlg.h"

#include "NativePort.h"
#include "Resources.h"

#include "EngineStrings.h"

#include "TextsAndLimits.h"
#include "files/PathDisplay.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/translation.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <limits>

wxBEGIN_EVENT_TABLE(CRunProgressDlg, wxDialog)
    EVT_BUTTON(IDC_STOP, CRunProgressDlg::OnStop)
    EVT_CLOSE(CRunProgressDlg::OnClose)
    EVT_CHAR_HOOK(CRunProgressDlg::OnCharHook)
wxEND_EVENT_TABLE()

CRunProgressDlg::CRunProgressDlg(wxWindow* owner, std::function<void()> stop)
    : stop_(std::move(stop))
{
    // The owner's font before the layout is read, so that the layout's
    // dialog units are measured in it, as the dialog's own are.
    SetFont(owner->GetFont());
    wxXmlResource::Get()->LoadDialog(this, owner, mivo::app::kProgressDialogName);
    SetTitle(wxTheApp->GetAppName());
    SetClientSize(ConvertDialogToPixels(mivo::app::TemplateSizeInDialogUnits(mivo::app::kProgressDialogName)));
    file_ = XRCCTRL(*this, "IDC_PROGRESS_FILE", wxStaticText);
    bar_ = XRCCTRL(*this, "IDC_PROGRESS_BAR", wxGauge);
    count_ = XRCCTRL(*this, "IDC_PROGRESS_COUNT", wxStaticText);
    stopButton_ = XRCCTRL(*this, "IDC_STOP", wxButton);
    mivo::app::KeepUnrelated(*file_);
    mivo::app::KeepUnrelated(*count_);
    mivo::app::NameForScreenReaders(*bar_, wxGetTranslation(mivo::app::MessageString(mivo::kProgressBarName)));
    stopButton_->Enable(static_cast<bool>(stop_));
    mivo::app::PrepareProgressWindow(*this);
    CentreOnParent(wxBOTH);
}

void CRunProgressDlg::ShowRun(mivo::BarPosition bar, const wxString& countText, const wxString& currentFile)
{
    // Only what changed: each change of the bar is an event to a screen
    // reader, and the window reads the run ten times a second.
    if (bar_->GetRange() != bar.range) {
        bar_->SetRange(bar.range);
    }
    if (bar_->GetValue() != bar.value) {
        bar_->SetValue(bar.value);
    }
    SetLabelIfChanged(*count_, countText);
    SetLabelIfChanged(*file_, ShortenedToFit(currentFile));
}

void CRunProgressDlg::SetLabelIfChanged(wxStaticText& text, const wxString& label)
{
    if (text.GetLabel() != label) {
        text.SetLabel(label);
    }
}

// The path as it fits the label's width, shortened in the middle (the name
// kept whole as long as it fits); "&" is no mnemonic here.
wxString CRunProgressDlg::ShortenedToFit(const wxString& path) const
{
    const int width = file_->GetClientSize().x;
    const auto fits = [&](std::string_view text) {
        return file_->GetTextExtent(wxString::FromUTF8(text.data(), text.size())).x <= width;
    };
    const wxScopedCharBuffer utf8 = path.utf8_str();
    const std::string shown = mivo::ShortenInMiddle(std::string_view(utf8.data(), utf8.length()), fits);
    return wxControl::EscapeMnemonics(wxString::FromUTF8(shown.data(), shown.size()));
}

void CRunProgressDlg::ShowListing(const wxString& text, std::size_t listed)
{
    SetLabelIfChanged(*file_, wxControl::EscapeMnemonics(text));
    SetLabelIfChanged(*count_, wxString::Format("%zu", listed));
    bar_->Pulse();
}

void CRunProgressDlg::RequestStop()
{
    if (stop_) {
        stop_();
    }
}

void CRunProgressDlg::OnStop(wxCommandEvent&)
{
    RequestStop();
}

// The window is the dialog's to close once the run has ended.
void CRunProgressDlg::OnClose(wxCloseEvent& event)
{
    RequestStop();
    if (event.CanVeto()) {
        event.Veto();
    }
}

void CRunProgressDlg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE) {
        RequestStop();
        return;
    }
    event.Skip();
}
