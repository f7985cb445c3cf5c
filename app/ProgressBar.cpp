/*
 * Paints a bar in system colours: filled in proportion to a value, or, while the pulse step is not
 * negative, as a block partway along. The setters store the state and ask for a repaint, and
 * OnPaint turns it into one rectangle. SetValue ends the pulsing; SetRange does not.
 */
#include "ProgressBar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

// A pulse's block is this part of the bar, and crosses it in as many steps.
constexpr int kPulseSteps = 20;
constexpr int kPulseBlockFraction = 5;

}  // namespace

CProgressBar::CProgressBar(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CProgressBar::OnPaint, this);
}

void CProgressBar::SetRange(int range)
{
    // At least 1, as OnPaint divides by it.
    range_ = std::max(1, range);
    value_ = std::min(value_, range_);
    Refresh();
}

void CProgressBar::SetValue(int value)
{
    pulse_ = -1;
    value_ = std::clamp(value, 0, range_);
    Refresh();
}

void CProgressBar::Pulse()
{
    pulse_ = (pulse_ + 1) % kPulseSteps;
    Refresh();
}

void CProgressBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    if (pulse_ >= 0) {
        const int block = size.x / kPulseBlockFraction;
        // At width 200 the block is 40 wide: step 0 puts it at 0, step 19 at 160, flush with the
        // right edge.
        dc.DrawRectangle((size.x - block) * pulse_ / (kPulseSteps - 1), 0, block, size.y);
    } else {
        dc.DrawRectangle(0, 0, static_cast<int>(static_cast<long long>(size.x) * value_ / range_), size.y);
    }
}
