// The levels window: one file's loudness data before converting it, four
// small histograms (channel volume, expression, note-on and note-off
// velocity), each kind's values before the rescale in one colour above the
// axis and after it in another below, with the kind's count and largest
// value written over it. The figures are text too, for screen readers: each
// histogram is named by its figures. Closing it returns to the list.
#pragma once

#include "midi/LevelStatistics.h"

#include <wx/dialog.h>

#include <array>

class CLevelsHistogram;

class CLevelsDlg : public wxDialog {
public:
    // fileName: the file's name as the list shows it.
    CLevelsDlg(wxWindow* parent, const wxString& fileName, const mivo::LevelStatistics& levels);

    // The histograms in report order (volume, expression, note-on, note-off).
    [[nodiscard]] const std::array<CLevelsHistogram*, mivo::kLevelKindCount>& Histograms() const
    {
        return histograms_;
    }

private:
    std::array<CLevelsHistogram*, mivo::kLevelKindCount> histograms_{};
};

// One kind's histogram: the count of each value 0 to 127, before above the
// axis and after below, on one scale, so that the heights compare.
class CLevelsHistogram : public wxWindow {
public:
    CLevelsHistogram(wxWindow* parent, const mivo::KindLevels& levels, const wxString& summary);

    [[nodiscard]] const wxString& Summary() const { return summary_; }

private:
    void OnPaint(wxPaintEvent& event);

    mivo::KindLevels levels_;
    wxString summary_;

    wxDECLARE_EVENT_TABLE();
};

namespace mivo::app {

// The colours of the values before and after the rescale, told apart also by
// those who do not see red from green.
[[nodiscard]] wxColour BeforeColour();
[[nodiscard]] wxColour AfterColour();

}  // namespace mivo::app
