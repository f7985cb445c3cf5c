#include "LevelsView.h"

#include "EngineStrings.h"
#include "NativePort.h"

#include "TextsAndLimits.h"
#include "platform/Runtime.h"
#include "run/LevelReport.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include <algorithm>

namespace {

// The plot of one kind, in pixels at 96 DPI: two pixels a value.
constexpr int kPlotWidthDip = 2 * static_cast<int>(mivo::kLevelValueCount);
constexpr int kHalfHeightDip = 40;
constexpr int kMarginDip = 4;

wxString Shown(std::string_view text)
{
    return wxGetTranslation(mivo::app::MessageString(text));
}

// A small square of a colour before its label, as the legend shows it.
class CColourSwatch : public wxWindow {
public:
    CColourSwatch(wxWindow* parent, const wxColour& colour)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, parent->FromDIP(wxSize(12, 12)))
    {
        SetBackgroundColour(colour);
    }
};

wxSizer* Legend(wxWindow* parent)
{
    auto* legend = new wxBoxSizer(wxHORIZONTAL);
    const auto add = [&](const wxColour& colour, std::string_view text) {
        legend->Add(new CColourSwatch(parent, colour), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, parent->FromDIP(4));
        legend->Add(new wxStaticText(parent, wxID_ANY, Shown(text)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                    parent->FromDIP(16));
    };
    add(mivo::app::BeforeColour(), mivo::kLevelsBeforeText);
    add(mivo::app::AfterColour(), mivo::kLevelsAfterText);
    return legend;
}

}  // namespace

namespace mivo::app {

// Blue and orange: apart in every common kind of colour blindness.
wxColour BeforeColour()
{
    return {0x1F, 0x77, 0xB4};
}

wxColour AfterColour()
{
    return {0xE0, 0x7B, 0x10};
}

}  // namespace mivo::app

wxBEGIN_EVENT_TABLE(CLevelsHistogram, wxWindow)
    EVT_PAINT(CLevelsHistogram::OnPaint)
wxEND_EVENT_TABLE()

CLevelsHistogram::CLevelsHistogram(wxWindow* parent, const mivo::KindLevels& levels, const wxString& summary)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition,
               parent->FromDIP(wxSize(kPlotWidthDip + 2 * kMarginDip, 2 * (kHalfHeightDip + kMarginDip)))),
      levels_(levels),
      summary_(summary)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetName(summary);
    mivo::app::NameForScreenReaders(*this, summary);
}

// Each value a column: its count before rises from the axis, its count after
// hangs from it; a value that occurs at all is at least a pixel high.
void CLevelsHistogram::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    const wxSize size = GetClientSize();
    const int margin = FromDIP(kMarginDip);
    const int axis = size.y / 2;
    const int half = axis - margin;
    const double column = static_cast<double>(size.x - 2 * margin) / static_cast<double>(mivo::kLevelValueCount);
    std::int64_t fullest = 1;
    for (std::size_t v = 0; v < mivo::kLevelValueCount; ++v) {
        fullest = std::max({fullest, levels_.before[v], levels_.after[v]});
    }
    const auto height = [&](std::int64_t count) {
        return count == 0 ? 0 : std::max(1, static_cast<int>(count * half / fullest));
    };
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (std::size_t v = 0; v < mivo::kLevelValueCount; ++v) {
        const int left = margin + static_cast<int>(static_cast<double>(v) * column);
        const int width = std::max(1, margin + static_cast<int>(static_cast<double>(v + 1) * column) - left);
        const int before = height(levels_.before[v]);
        const int after = height(levels_.after[v]);
        dc.SetBrush(wxBrush(mivo::app::BeforeColour()));
        dc.DrawRectangle(left, axis - before, width, before);
        dc.SetBrush(wxBrush(mivo::app::AfterColour()));
        dc.DrawRectangle(left, axis + 1, width, after);
    }
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), FromDIP(1)));
    dc.DrawLine(margin, axis, size.x - margin, axis);
}

// Four histograms in two rows, each under its figures, the legend and the
// button; Esc and the close box close it as the button does.
CLevelsDlg::CLevelsDlg(wxWindow* parent, const wxString& fileName, const mivo::LevelStatistics& levels)
    : wxDialog(parent, wxID_ANY, fileName + " - " + Shown(mivo::kLevelsTitleText))
{
    // The language the program was started in, as the window speaks it.
    const mivo::ShownTexts texts(mivo::platform::UserInterfaceLanguage());
    const int gap = FromDIP(8);
    auto* grid = new wxFlexGridSizer(2, gap, 2 * gap);
    for (std::size_t k = 0; k < mivo::kReportedKinds.size(); ++k) {
        const mivo::ReportedKind& kind = mivo::kReportedKinds[k];
        const wxString summary = mivo::app::MessageString(mivo::KindSummary(kind, levels[kind.kind], texts));
        auto* cell = new wxBoxSizer(wxVERTICAL);
        auto* figures = new wxStaticText(this, wxID_ANY, summary);
        cell->Add(figures, 0, wxBOTTOM, FromDIP(2));
        histograms_[k] = new CLevelsHistogram(this, levels[kind.kind], summary);
        cell->Add(histograms_[k]);
        grid->Add(cell);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 2 * gap);
    if (levels.quietNoteOnsKept != 0) {
        top->Add(new wxStaticText(this, wxID_ANY,
                                  Shown(mivo::kQuietNoteOnsKeptText) + ": " +
                                      wxString::Format("%lld", static_cast<long long>(levels.quietNoteOnsKept))),
                 0, wxLEFT | wxRIGHT, 2 * gap);
    }
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(Legend(this), 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddStretchSpacer();
    auto* close = new wxButton(this, wxID_CANCEL, Shown(mivo::kCloseText));
    bottom->Add(close);
    top->Add(bottom, 0, wxEXPAND | wxALL, 2 * gap);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
    close->SetDefault();
    close->SetFocus();
    CentreOnParent();
}
