// How long the dialog takes to list the largest accepted drop (99,999
// paths): from the start of the drop handler until the list box has been
// filled and repainted. Prints figures; asserts nothing. Run under Xvfb:
//   bash bench/drop-listing/run.sh
#include "VolumeConverterApp.h"
#include "VolumeConverterDlg.h"

#include "TextsAndLimits.h"
#include "platform/Runtime.h"
#include "run/DroppedFileList.h"

#include <wx/init.h>
#include <wx/listbox.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;

// Paths of the length and mix a music folder has: some Japanese names.
wxString* MakeDrop()
{
    auto* files = new wxString[mivo::kMaxDroppedFiles];
    for (std::size_t i = 0; i < mivo::kMaxDroppedFiles; ++i) {
        files[i] = wxString::Format(i % 3 == 0 ? wxString::FromUTF8("/home/user/音楽/MIDI/曲 %05zu.mid")
                                               : wxString("/home/user/Music/MIDI/Song %05zu.mid"),
                                    i);
    }
    return files;
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Round {
    double handler;  // the drop handler: the engine's list and the list box filled
    double shown;    // ... and the list box repainted
};

// One drop of the largest size onto the dialog; overEmpty: onto an empty
// list (the first drop), else onto a list as long (the box is emptied first).
Round ListOnce(CVolumeConverterDlg& dialog, bool overEmpty)
{
    if (overEmpty) {
        wxDropFilesEvent empty(wxEVT_DROP_FILES, 0, new wxString[0]);
        dialog.HandleWindowEvent(empty);
        wxTheApp->Yield(true);
    }

    wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(mivo::kMaxDroppedFiles), MakeDrop());
    const Clock::time_point start = Clock::now();
    dialog.HandleWindowEvent(drop);
    const Clock::time_point handled = Clock::now();
    dialog.Update();
    wxTheApp->Yield(true);
    const Clock::time_point shown = Clock::now();
    if (dialog.FileList()->GetCount() != mivo::kMaxDroppedFiles
        || dialog.Paths().size() != mivo::kMaxDroppedFiles) {
        std::fputs("the drop was not listed whole\n", stderr);
        std::exit(1);
    }
    return {Milliseconds(handled - start), Milliseconds(shown - start)};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    mivo::platform::InitialiseRuntime();
    wxApp::SetInstance(new CVolumeConverterApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fputs("cannot start wxWidgets (is DISPLAY set?)\n", stderr);
        return 1;
    }
    {
        CVolumeConverterDlg dialog(nullptr);
        dialog.Show();
        wxTheApp->Yield(true);
        std::printf("a drop of %zu paths, %d rounds each (goal: listed in under 1000 ms)\n", mivo::kMaxDroppedFiles,
                    kRounds);
        for (const bool overEmpty : {true, false}) {
            std::vector<double> handler, shown;
            for (int round = 0; round < kRounds; ++round) {
                const Round r = ListOnce(dialog, overEmpty);
                handler.push_back(r.handler);
                shown.push_back(r.shown);
            }
            std::printf("%s\n", overEmpty ? "onto an empty list:" : "replacing a list of as many:");
            std::printf("  drop handler done:     median %7.1f ms, best %7.1f ms\n", Median(handler),
                        *std::min_element(handler.begin(), handler.end()));
            std::printf("  list shown:            median %7.1f ms, best %7.1f ms\n", Median(shown),
                        *std::min_element(shown.begin(), shown.end()));
        }
        dialog.Destroy();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
