// The main dialog, run modally as the program runs it, under Xvfb.
#include "DialogDriver.h"
#include "Resources.h"

#include "EngineState.h"
#include "TempDirectory.h"
#include "WorkedSong.h"

#include "DroppedFileList.h"
#include "TextsAndLimits.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/fontenum.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <gtk/gtk.h>

#include <filesystem>

namespace mivo::test {
namespace {

wxString Utf8(std::string_view text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// The executable's file name without its extension: every box's caption.
wxString ExecutableName()
{
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetName();
}

const Bytes kSong = WorkedSong();
const Bytes kConvertedSong = ConvertedWorkedSong();

class DialogTest : public EngineTest {
protected:
    [[nodiscard]] wxString PathOf(const std::string& name) const { return Utf8(dir_.Path(name)); }

    [[nodiscard]] std::vector<wxString> PathsOf(const std::vector<std::string>& names) const
    {
        std::vector<wxString> paths;
        for (const std::string& name : names) {
            paths.push_back(PathOf(name));
        }
        return paths;
    }

    // Drops paths and presses "変換"; returns the box the run showed.
    ShownBox DropAndConvert(CVolumeConverterDlg& dialog, const std::vector<wxString>& paths)
    {
        if (!paths.empty()) {
            Drop(dialog, paths);
        }
        ShownBox box;
        wxTEST_DIALOG(Click(dialog, IDC_CONVERT), ExpectBox(box));
        return box;
    }

    TempDirectory dir_;
};

// --- Layout ------------------------------------------------------------------

TEST_F(DialogTest, OpensCentredWithFixedSizeTitleIconsAndFocusInTheList)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.GetTitle(), "MivoChord_Volume_Converter");
        EXPECT_EQ(dialog.GetClientSize(), dialog.ConvertDialogToPixels(wxSize(322, 140)));

        const wxRect screen = wxDisplay(&dialog).GetClientArea();
        const wxRect window = dialog.GetScreenRect();
        EXPECT_NEAR(window.GetLeft() + window.GetWidth() / 2, screen.GetLeft() + screen.GetWidth() / 2, 1);
        EXPECT_NEAR(window.GetTop() + window.GetHeight() / 2, screen.GetTop() + screen.GetHeight() / 2, 1);

        // A close box only; the user cannot resize it.
        const long style = dialog.GetWindowStyle();
        EXPECT_TRUE(style & wxCLOSE_BOX);
        EXPECT_FALSE(style & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER));
        EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(dialog.GetHandle())));

        const wxIconBundle icons = dialog.GetIcons();
        ASSERT_EQ(icons.GetIconCount(), 3u);
        for (int size : {16, 32, 48}) {
            EXPECT_EQ(icons.GetIcon(size, wxIconBundle::FALLBACK_NONE).GetWidth(), size);
        }

        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dialog.FileList(); }))
            << "the list box does not have the focus";
    });
}

TEST_F(DialogTest, LaysOutTheTemplateInDialogUnitsAndTabOrder)
{
    struct Control {
        const char* what;
        int x, y, width, height;
        const char* label;
    };
    // In tab order; the static text comes last, as in the template.
    const Control expected[] = {
        {"file list", 20, 20, 280, 40, ""},
        {"convert", 20, 80, 50, 40, "変換"},
        {"exit", 250, 80, 50, 40, "終了"},
        {"drop here", 20, 10, 100, 8, "ここにファイルをDROP"},
    };
    CVolumeConverterDlg dialog(nullptr);
    const wxWindowList& children = dialog.GetChildren();
    ASSERT_EQ(children.size(), std::size(expected));
    auto child = children.begin();
    for (const Control& control : expected) {
        SCOPED_TRACE(control.what);
        const wxWindow& window = **child++;
        EXPECT_EQ(window.GetPosition(), dialog.ConvertDialogToPixels(wxPoint(control.x, control.y)));
        EXPECT_EQ(window.GetSize(), dialog.ConvertDialogToPixels(wxSize(control.width, control.height)));
        EXPECT_EQ(window.GetLabel(), Utf8(control.label));
        EXPECT_EQ(window.GetFont(), dialog.GetFont());
    }
    EXPECT_EQ(children[0]->GetId(), IDC_FILE_LIST);
    EXPECT_EQ(children[1]->GetId(), IDC_CONVERT);
    EXPECT_EQ(children[2]->GetId(), IDC_EXIT);
    EXPECT_NE(wxDynamicCast(children[3], wxStaticText), nullptr);

    // Unsorted, and no horizontal scroll bar: long paths are cut off.
    EXPECT_FALSE(dialog.FileList()->HasFlag(wxLB_SORT | wxLB_HSCROLL));
    GtkPolicyType horizontal{};
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(dialog.FileList()->GetHandle()), &horizontal, nullptr);
    EXPECT_EQ(horizontal, GTK_POLICY_EXTERNAL);
}

TEST_F(DialogTest, FontIsTheFirstJapaneseFaceThatExistsAtNinePoints)
{
    CVolumeConverterDlg dialog(nullptr);
    const wxFont font = dialog.GetFont();
    EXPECT_EQ(font.GetPointSize(), 9);
    const wxString face = wxFontEnumerator::IsValidFacename("MS UI Gothic") ? "MS UI Gothic" : "IPAPGothic";
    ASSERT_TRUE(wxFontEnumerator::IsValidFacename(face)) << "the set-up installs fonts-ipafont-gothic";
    EXPECT_EQ(font.GetFaceName(), face);
}

// --- Drops -------------------------------------------------------------------

TEST_F(DialogTest, DropReplacesTheListWithThePathsInDropOrder)
{
    std::filesystem::create_directory(dir_.Path("songs"));
    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back("earlier" + std::to_string(i) + ".mid");
    }
    struct Case {
        const char* what;
        std::vector<std::string> before, dropped;
    };
    const Case cases[] = {
        {"three after twenty", twenty, {"c.mid", "a.mid", "b.mid"}},
        {"a folder with two .mid files", {}, {"one.mid", "songs", "two.mid"}},
        {"the same file twice", {"x.mid"}, {"same.mid", "same.mid"}},
        {"a Japanese name and a file of another type", {}, {"曲　テスト.mid", "notes.txt"}},
    };
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Drop(dialog, PathsOf(c.before));
            Drop(dialog, PathsOf(c.dropped));
            EXPECT_EQ(ListedPaths(dialog), PathsOf(c.dropped));
            std::vector<std::string> bytes;
            for (const std::string& name : c.dropped) {
                bytes.push_back(dir_.Path(name));  // the UTF-8 name on disk
            }
            EXPECT_EQ(EnginePaths(), bytes);
        }
    });
}

TEST_F(DialogTest, DropWhileARunIsBusyIsIgnored)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"kept.mid", "kept too.mid"}));
        droppedFileList.ConversionBusy = true;
        Drop(dialog, PathsOf({"ignored.mid"}));
        droppedFileList.ConversionBusy = false;
        EXPECT_EQ(ListedPaths(dialog), PathsOf({"kept.mid", "kept too.mid"}));
        EXPECT_EQ(EnginePaths().size(), 2u);
    });
}

TEST_F(DialogTest, DropOfMoreThanTheSlotsShowsTheBoxAndLeavesTheListEmpty)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"earlier.mid"}));
        const std::vector<wxString> tooMany(kDroppedFileSlots, PathOf("a.mid"));
        ShownBox box;
        wxTEST_DIALOG(Drop(dialog, tooMany), ExpectBox(box));
        EXPECT_EQ(box.message, Utf8(kTooManyFilesText));
        EXPECT_EQ(box.caption, ExecutableName());
        EXPECT_EQ(box.owner, &dialog);
        EXPECT_EQ(dialog.FileList()->GetCount(), 0u);
        EXPECT_EQ(droppedFileList.DroppedFileCount, 0u);
    });
}

TEST_F(DialogTest, TheLargestDropIsListedWhole)
{
    std::vector<wxString> largest;
    for (std::size_t i = 0; i < kMaxDroppedFiles; ++i) {
        largest.push_back(PathOf("song" + std::to_string(i) + ".mid"));
    }
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, largest);
        ASSERT_EQ(dialog.FileList()->GetCount(), kMaxDroppedFiles);
        EXPECT_EQ(dialog.FileList()->GetString(kMaxDroppedFiles - 1), largest.back());
        EXPECT_EQ(droppedFileList.DroppedFileCount, kMaxDroppedFiles);
    });
}

// --- Converting ----------------------------------------------------------------

TEST_F(DialogTest, ConvertShowsTheRunsTextInAPlainBoxAndWritesTheOutputs)
{
    dir_.Write("song.mid", kSong);
    dir_.Write("曲.mid", kSong);
    std::filesystem::create_directory(dir_.Path("songs"));
    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::string_view text;
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {"before any drop", {}, kNoFilesText, {}},
        {"real files", {"song.mid", "曲.mid"}, kFinishedText, {"Mivo_song.mid", "Mivo_曲.mid"}},
        {"the same file twice", {"song.mid", "song.mid"}, kFinishedText, {"Mivo_song.mid"}},
        {"stops at a folder", {"song.mid", "songs", "曲.mid"}, kNotMidiNameText, {"Mivo_song.mid"}},
    };
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const char* output : {"Mivo_song.mid", "Mivo_曲.mid"}) {
                std::filesystem::remove(dir_.Path(output));
            }
            const ShownBox box = DropAndConvert(dialog, PathsOf(c.dropped));
            EXPECT_EQ(box.message, Utf8(c.text));
            EXPECT_EQ(box.caption, ExecutableName());
            EXPECT_EQ(box.owner, &dialog);
            EXPECT_FALSE(box.generic);
            EXPECT_EQ(box.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), wxOK | wxICON_NONE);
            for (const std::string& output : c.outputs) {
                EXPECT_EQ(dir_.Read(output), kConvertedSong) << output;
            }
            if (c.outputs.size() == 1) {
                EXPECT_FALSE(dir_.Exists("Mivo_曲.mid"));
            }
            EXPECT_EQ(dir_.Read("song.mid"), kSong);
        }
    });
}

TEST_F(DialogTest, DiskFullShowsTheErrorBoxAndTheDialogGoesOn)
{
    dir_.Write("song.mid", kSong);
    std::filesystem::create_symlink("/dev/full", dir_.Path("Mivo_song.mid"));
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        const ShownBox box = DropAndConvert(dialog, PathsOf({"song.mid"}));
        EXPECT_EQ(box.message, "Disk full while accessing " + PathOf("Mivo_song.mid") + ".");
        EXPECT_EQ(box.caption, ExecutableName());
        EXPECT_EQ(box.owner, &dialog);
        EXPECT_TRUE(box.generic) << "GTK's own box cannot show the stop icon";
        EXPECT_EQ(box.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), wxOK | wxICON_STOP);
        ExpectRunEndedCleanly();

        // Still running: the next run goes through.
        ASSERT_TRUE(dialog.IsModal());
        std::filesystem::remove(dir_.Path("Mivo_song.mid"));
        EXPECT_EQ(DropAndConvert(dialog, {}).message, Utf8(kFinishedText));
        EXPECT_EQ(dir_.Read("Mivo_song.mid"), kConvertedSong);
    });
}

// --- Ending the dialog ---------------------------------------------------------

TEST_F(DialogTest, EnterInTheListAndExitEndWithOkEscAndTheCloseBoxWithCancel)
{
    struct Case {
        const char* what;
        std::function<void(CVolumeConverterDlg&)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter in the list", [](CVolumeConverterDlg& d) { PressKey(d, *d.FileList(), WXK_RETURN); }, wxID_OK},
        {"Enter on 終了", [](CVolumeConverterDlg& d) { PressKey(d, *d.FindWindow(IDC_EXIT), WXK_RETURN); },
         wxID_OK},
        {"a click on 終了", [](CVolumeConverterDlg& d) { Click(d, IDC_EXIT); }, wxID_OK},
        {"Esc", [](CVolumeConverterDlg& d) { PressKey(d, *d.FileList(), WXK_ESCAPE); }, wxID_CANCEL},
        {"Esc on 変換", [](CVolumeConverterDlg& d) { PressKey(d, *d.FindWindow(IDC_CONVERT), WXK_ESCAPE); },
         wxID_CANCEL},
        {"the close box", [](CVolumeConverterDlg& d) { gtk_window_close(GTK_WINDOW(d.GetHandle())); }, wxID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVolumeConverterDlg dialog(nullptr);
        const int result = RunModal(dialog, [&] {
            c.act(dialog);
            EXPECT_TRUE(PumpUntil([&] { return !dialog.IsModal(); })) << "the dialog did not end";
        });
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(DialogTest, EnterOrSpaceOnConvertConvertsAndTheDialogStays)
{
    for (int key : {WXK_RETURN, WXK_SPACE}) {
        SCOPED_TRACE(key == WXK_RETURN ? "Enter" : "Space");
        CVolumeConverterDlg dialog(nullptr);
        RunModal(dialog, [&] {
            ShownBox box;
            wxTEST_DIALOG(
                {
                    PressKey(dialog, *dialog.FindWindow(IDC_CONVERT), key);
                    PumpUntil([&] { return box.shown; });
                },
                ExpectBox(box));
            EXPECT_EQ(box.message, Utf8(kNoFilesText));
            wxTheApp->Yield(true);
            EXPECT_TRUE(dialog.IsModal());
        });
    }
}

}  // namespace
}  // namespace mivo::test
