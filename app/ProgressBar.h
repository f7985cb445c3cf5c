// The progress window's bar, drawn by the program: the same on both ports,
// and the Windows build's wxWidgets is made without wxGauge.
#pragma once

#include <wx/window.h>

class CProgressBar : public wxWindow {
public:
    CProgressBar(wxWindow* parent, wxWindowID id);

    void SetRange(int range);
    void SetValue(int value);
    // Work of unknown length: a block that moves along the bar at each call.
    void Pulse();

    [[nodiscard]] int GetRange() const { return range_; }
    [[nodiscard]] int GetValue() const { return value_; }

private:
    void OnPaint(wxPaintEvent& event);

    int range_ = 100;
    int value_ = 0;
    int pulse_ = -1;  // the moving block's step, or -1 for a filled bar
};
