// The main dialog, run modally as the program runs it, under Xvfb.
#include "DialogDriver.h"
#include "Resources.h"

#include "ShownText.h"
#include "TempDirectory.h"
#include "WorkedSong.h"

#include "RunProgressDlg.h"
#include "TextsAndLimits.h"
#include "run/DroppedFileList.h"
#include "run/RunControl.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/tooltip.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/fontenum.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace mivo::test {
namespace {

wxString Utf8(std::string_view text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// One of the program's own texts as the window shows it in this session.
wxString ShownText(std::string_view text)
{
    return Utf8(Shown(text));
}

// The one selected row, wxNOT_FOUND when none is; -2 when several are.
int SelectedRow(const CVolumeConverterDlg& dialog)
{
    wxArrayInt selected;
    const int count = dialog.FileList()->GetSelections(selected);
    return count == 0 ? wxNOT_FOUND : count == 1 ? selected[0] : -2;
}

// The executable's file name without its extension: every box's caption.
wxString ExecutableName()
{
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetName();
}

const Bytes kSong = WorkedSong();
const Bytes kConvertedSong = ConvertedWorkedSong();

class DialogTest : public testing::Test {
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
        return Convert(dialog);
    }

    // Presses "変換" and waits for the box the run shows.
    static ShownBox Convert(CVolumeConverterDlg& dialog)
    {
        ShownBox box;
        wxTEST_DIALOG(
            {
                Click(dialog, IDC_CONVERT);
                EXPECT_TRUE(PumpUntil([&] { return box.shown; })) << "the run showed no box";
            },
            ExpectBox(box));
        return box;
    }

    TempDirectory dir_;
};

// --- Layout ------------------------------------------------------------------

TEST_F(DialogTest, OpensCentredAtItsLeastSizeWithTitleIconsAndFocusInTheList)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.GetTitle(), "MivoChord_Volume_Converter");
        EXPECT_EQ(dialog.GetClientSize(),
                  dialog.ConvertDialogToPixels(app::TemplateSizeInDialogUnits(app::kMainDialogName)));

        const wxRect screen = wxDisplay(&dialog).GetClientArea();
        const wxRect window = dialog.GetScreenRect();
        EXPECT_NEAR(window.GetLeft() + window.GetWidth() / 2, screen.GetLeft() + screen.GetWidth() / 2, 1);
        EXPECT_NEAR(window.GetTop() + window.GetHeight() / 2, screen.GetTop() + screen.GetHeight() / 2, 1);

        // Resizable, no smaller than the layout; no minimise box.
        const long style = dialog.GetWindowStyle();
        EXPECT_TRUE(style & wxCLOSE_BOX);
        EXPECT_TRUE(style & wxRESIZE_BORDER);
        EXPECT_FALSE(style & wxMINIMIZE_BOX);
        EXPECT_TRUE(gtk_window_get_resizable(GTK_WINDOW(dialog.GetHandle())));
        EXPECT_EQ(dialog.GetMinClientSize(), dialog.GetClientSize());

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
    // In the template's order: the list's label first (it names the list),
    // then the controls in tab order.
    const Control expected[] = {
        {"drop here", 20, 10, 100, 8, "ここにファイルをDROP"},
        {"file list", 20, 20, 280, 40, ""},
        {"convert", 20, 80, 50, 40, "変換"},
        {"exit", 250, 80, 50, 40, "終了"},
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
        EXPECT_EQ(window.GetLabel(), ShownText(control.label));
        EXPECT_EQ(window.GetFont(), dialog.GetFont());
    }
    EXPECT_NE(wxDynamicCast(children[0], wxStaticText), nullptr);
    EXPECT_EQ(children[1]->GetId(), IDC_FILE_LIST);
    EXPECT_EQ(children[2]->GetId(), IDC_CONVERT);
    EXPECT_EQ(children[3]->GetId(), IDC_EXIT);
    EXPECT_FALSE(children[0]->AcceptsFocus());
    if (ExpectedLanguage() == Language::English) {
        EXPECT_EQ(children[2]->GetLabel(), "Convert") << "the layout's labels come from the catalog";
    }

    // Unsorted, with a horizontal scroll bar where a path is too long.
    EXPECT_FALSE(dialog.FileList()->HasFlag(wxLB_SORT));
    EXPECT_TRUE(dialog.FileList()->HasFlag(wxLB_HSCROLL));
    GtkPolicyType horizontal{};
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(dialog.FileList()->GetHandle()), &horizontal, nullptr);
    EXPECT_EQ(horizontal, GTK_POLICY_AUTOMATIC);
}

// The tree view inside the list box, its visible height and its row pitch.
struct ListGeometry {
    int visibleHeight = 0;
    int rowPitch = 0;
    GtkAdjustment* horizontal = nullptr;
};

ListGeometry GeometryOf(wxListBox& list)
{
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(list.GetHandle()));
    GtkAllocation visible{};
    gtk_widget_get_allocation(view, &visible);
    GdkRectangle row{};
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(view), first, nullptr, &row);
    gtk_tree_path_free(first);
    return {visible.height, row.height, gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view))};
}

TEST_F(DialogTest, TheListShowsWholeRowsAndScrollsToTheEndOfALongPath)
{
    const std::string longName = std::string(300, 'x') + ".mid";
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"a.mid", "b.mid", longName, "c.mid", "d.mid", "e.mid"}));
        // As many whole rows as fit, as on Windows, and no part of one.
        // (GTK lays the list out again once the scroll bar has appeared.)
        ListGeometry list;
        const auto wholeRows = [&] {
            list = GeometryOf(*dialog.FileList());
            const int rows = list.rowPitch > 0 ? list.visibleHeight / list.rowPitch : 0;
            const bool scrolls =
                gtk_adjustment_get_upper(list.horizontal) > gtk_adjustment_get_page_size(list.horizontal);
            return scrolls && rows >= 3 && list.visibleHeight == rows * list.rowPitch;
        };
        EXPECT_TRUE(PumpUntil(wholeRows)) << list.visibleHeight << " px in rows of " << list.rowPitch << ", "
                                          << gtk_adjustment_get_upper(list.horizontal) << " px wide";
        // The whole row can be scrolled to: the column is as wide as it.
        EXPECT_GE(gtk_adjustment_get_upper(list.horizontal),
                  dialog.FileList()->GetTextExtent(RowsOf({PathOf(longName)}).front()).x);
    });
}

// The file that fontconfig gives for a face name, as Pango would draw it.
std::string FontFileOf(const wxString& face)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.utf8_str().data()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result{};
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string path;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        path = reinterpret_cast<const char*>(file);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// In an English session no window shows a Japanese word of its own: every
// label and tooltip of both layouts has its English in the catalog.
TEST_F(DialogTest, InEnglishEveryLabelAndTooltipIsEnglish)
{
    if (ExpectedLanguage() != Language::English) {
        GTEST_SKIP() << "the English session's case";
    }
    const auto expectEnglish = [](const wxWindow& window) {
        for (const wxString& text : {window.GetLabel(), window.GetToolTipText()}) {
            EXPECT_TRUE(text.IsAscii()) << window.GetName().utf8_str() << ": " << text.utf8_str();
        }
    };
    CVolumeConverterDlg dialog(nullptr);
    CRunProgressDlg progress(&dialog, [] {});
    for (const wxWindow* window : {static_cast<const wxWindow*>(&dialog), static_cast<const wxWindow*>(&progress)}) {
        for (const wxWindow* child : window->GetChildren()) {
            expectEnglish(*child);
        }
    }
}

// In every locale (the tests run in Japanese and in C.UTF-8): fontconfig
// names IPA P Gothic in the locale's language, and the dialog still gets it.
TEST_F(DialogTest, FontIsTheJapaneseFaceAtNinePointsInEveryLocale)
{
    CVolumeConverterDlg dialog(nullptr);
    const wxFont font = dialog.GetFont();
    EXPECT_EQ(font.GetPointSize(), 9);
    ASSERT_TRUE(wxFontEnumerator::IsValidFacename(font.GetFaceName()))
        << "no face of the layout found: " << font.GetFaceName().utf8_str();
    if (font.GetFaceName() != "MS UI Gothic") {
        EXPECT_TRUE(FontFileOf(font.GetFaceName()).ends_with("/ipagp.ttf"))
            << font.GetFaceName().utf8_str() << " is drawn from " << FontFileOf(font.GetFaceName());
    }
}

// --- Drops -------------------------------------------------------------------

TEST_F(DialogTest, DropReplacesTheListWithThePathsInDropOrder)
{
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
        {"the same file twice", {"x.mid"}, {"same.mid", "same.mid"}},
        {"a Japanese name and a file of another type", {}, {"曲　テスト.mid", "notes.txt"}},
    };
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Drop(dialog, PathsOf(c.before));
            Drop(dialog, PathsOf(c.dropped));
            EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf(c.dropped)));
            std::vector<std::string> bytes;
            for (const std::string& name : c.dropped) {
                bytes.push_back(dir_.Path(name));  // the UTF-8 name on disk
            }
            EXPECT_EQ(EnginePaths(dialog), bytes);
        }
    });
}

// A folder stands for the MIDI files of its tree, the program's own outputs
// left out, in the drop's order with the files around it.
TEST_F(DialogTest, ADroppedFolderListsItsMidiFilesWithoutOutputs)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir_.Path("songs/sub"));
    for (const char* name : {"songs/b.mid", "songs/A.MID", "songs/Mivo_a.mid", "songs/notes.txt", "songs/sub/c.mid"}) {
        dir_.Write(name, kSong);
    }
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"one.mid", "songs", "two.mid"}));
        EXPECT_EQ(ListedRows(dialog),
                  RowsOf(PathsOf({"one.mid", "songs/A.MID", "songs/b.mid", "songs/sub/c.mid", "two.mid"})));
    });
}

TEST_F(DialogTest, DropOfMoreThanTheSlotsShowsTheBoxAndLeavesTheListAsItWas)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"earlier.mid"}));
        const std::vector<wxString> tooMany(kDroppedFileSlots, PathOf("a.mid"));
        ShownBox box;
        // Shown once the drop handler has returned, so that the drag source's
        // drag has ended; a drop while it is open changes nothing.
        wxTEST_DIALOG(
            {
                DeliverDrop(dialog, tooMany);
                EXPECT_FALSE(box.shown) << "the box opened inside the drop handler";
                EXPECT_TRUE(PumpUntil([&] { return box.shown; }));
            },
            ExpectBox(box, [&] { DeliverDrop(dialog, PathsOf({"dropped on the box.mid"})); }));
        WaitUntilIdle(dialog);
        EXPECT_EQ(box.message, ShownText(kTooManyFilesText));
        EXPECT_EQ(box.caption, ExecutableName());
        EXPECT_EQ(box.owner, &dialog);
        EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf({"earlier.mid"})));
        EXPECT_EQ(dialog.Paths(), std::vector<std::string>{dir_.Path("earlier.mid")});
    });
}

// A folder with no MIDI file in its tree would have emptied the list
// silently: the list stays, and a box says why.
TEST_F(DialogTest, ADropThatListsNothingSaysSoAndLeavesTheList)
{
    std::filesystem::create_directories(dir_.Path("empty/sub"));
    dir_.Write("empty/notes.txt", kSong);
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"earlier.mid"}));
        ShownBox box;
        wxTEST_DIALOG(
            {
                DeliverDrop(dialog, PathsOf({"empty"}));
                EXPECT_TRUE(PumpUntil([&] { return box.shown; }));
            },
            ExpectBox(box));
        EXPECT_EQ(box.message, ShownText(kNothingToListText));
        EXPECT_EQ(box.owner, &dialog);
        EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf({"earlier.mid"})));
        EXPECT_EQ(dialog.Paths(), std::vector<std::string>{dir_.Path("earlier.mid")});
    });
}

// Delete removes the selected rows, from the list and from what a run
// converts, and selects the row after them; Ctrl+A selects every row.
TEST_F(DialogTest, DeleteRemovesTheSelectedRowsAndCtrlASelectsAll)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"a.mid", "b.mid", "c.mid", "d.mid"}));
        dialog.FileList()->SetSelection(1);
        dialog.FileList()->SetSelection(2);
        PressKey(dialog, *dialog.FileList(), WXK_DELETE);
        EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf({"a.mid", "d.mid"})));
        EXPECT_EQ(dialog.Paths(), (std::vector<std::string>{dir_.Path("a.mid"), dir_.Path("d.mid")}));
        EXPECT_EQ(SelectedRow(dialog), 1);
        EXPECT_EQ(wxWindow::FindFocus(), dialog.FileList());

        PressKey(dialog, *dialog.FileList(), 'a', wxMOD_CONTROL);
        wxArrayInt selected;
        EXPECT_EQ(dialog.FileList()->GetSelections(selected), 2);
        PressKey(dialog, *dialog.FileList(), WXK_DELETE);
        EXPECT_EQ(dialog.FileList()->GetCount(), 0u);
        EXPECT_TRUE(dialog.Paths().empty());
        // With nothing left, a run says so, as before any drop.
        EXPECT_EQ(Convert(dialog).message, ShownText(kNoFilesText));
    });
}

// The row tells its whole path in its tooltip; while a box is open the
// list has none, which would cover the box.
TEST_F(DialogTest, ARowsTooltipIsItsPathAndNoneShowsOverABox)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"a.mid", "b.mid"}));
        wxListBox& list = *dialog.FileList();
        const auto tooltip = [&] { return list.GetToolTip() != nullptr ? list.GetToolTip()->GetTip() : "(none)"; };
        ListGeometry rows;
        ASSERT_TRUE(PumpUntil([&] {
            rows = GeometryOf(list);
            return rows.rowPitch >= list.GetCharHeight();
        }));
        const auto moveTo = [&](int row) {
            // The rows start at the list's border, a pixel or two in.
            wxMouseEvent motion(wxEVT_MOTION);
            motion.SetPosition(wxPoint(8, row * rows.rowPitch + rows.rowPitch / 2 + 2));
            motion.SetEventObject(&list);
            list.HandleWindowEvent(motion);
        };
        moveTo(1);
        EXPECT_EQ(tooltip(), PathOf("b.mid"));
        ShownBox box;
        wxString duringBox;
        wxTEST_DIALOG(
            {
                Click(dialog, IDC_CONVERT);
                EXPECT_TRUE(PumpUntil([&] { return box.shown; }));
            },
            ExpectBox(box, [&] {
                moveTo(0);
                duringBox = tooltip();
            }));
        EXPECT_EQ(duringBox, "(none)");
        EXPECT_EQ(tooltip(), ShownText(kFileListTooltipText));
        moveTo(0);
        EXPECT_EQ(tooltip(), PathOf("a.mid"));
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
        EXPECT_EQ(dialog.FileList()->GetString(kMaxDroppedFiles - 1), RowsOf({largest.back()}).front());
        EXPECT_EQ(dialog.Paths().size(), kMaxDroppedFiles);
    });
}

// While busy or a box is open the window has no drop target, so that a drag
// source (and the pointer) is told the drop is refused.
TEST_F(DialogTest, ADropIsRefusedToItsSourceWhileABoxIsOpen)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        EXPECT_NE(dialog.GetDropTarget(), nullptr);
        ShownBox box;
        bool targetDuringBox = true;
        wxTEST_DIALOG(
            {
                Click(dialog, IDC_CONVERT);  // nothing listed: a box
                EXPECT_TRUE(PumpUntil([&] { return box.shown; }));
            },
            ExpectBox(box, [&] { targetDuringBox = dialog.GetDropTarget() != nullptr; }));
        EXPECT_FALSE(targetDuringBox);
        EXPECT_NE(dialog.GetDropTarget(), nullptr);
    });
}

// --- Files from the keyboard ---------------------------------------------------

// Puts a list of URIs on the clipboard as a file manager does, under the
// given targets, for as long as it lives.
class CopiedFiles {
public:
    CopiedFiles(std::string list, std::vector<std::string> targets)
        : list_(std::move(list)), targets_(std::move(targets))
    {
        std::vector<GtkTargetEntry> entries;
        for (std::string& target : targets_) {
            entries.push_back({target.data(), 0, 0});
        }
        gtk_clipboard_set_with_data(
            Clipboard(), entries.data(), static_cast<guint>(entries.size()),
            [](GtkClipboard*, GtkSelectionData* data, guint, gpointer self) {
                const std::string& uris = static_cast<CopiedFiles*>(self)->list_;
                gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                       reinterpret_cast<const guchar*>(uris.data()), static_cast<gint>(uris.size()));
            },
            nullptr, this);
    }
    ~CopiedFiles() { gtk_clipboard_clear(Clipboard()); }
    CopiedFiles(const CopiedFiles&) = delete;
    CopiedFiles& operator=(const CopiedFiles&) = delete;

    static GtkClipboard* Clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

private:
    std::string list_;
    std::vector<std::string> targets_;
};

std::string UriOf(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

TEST_F(DialogTest, CtrlVAddsCopiedFilesAsADropOfThemWould)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir_.Path("songs/sub"));
    for (const char* name : {"songs/b.mid", "songs/Mivo_b.mid", "songs/sub/c.mid"}) {
        dir_.Write(name, kSong);
    }
    const std::vector<std::string> copied = {"夜想曲 第2番.mid", "songs", "a.mid"};
    std::string uris;
    for (const std::string& name : copied) {
        uris += UriOf(dir_.Path(name)) + "\r\n";
    }
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        {"GNOME's copied files", "copy\n" + uris, {"x-special/gnome-copied-files"}},
        {"a URI list", uris, {"text/uri-list"}},
    };
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf(copied));
        const std::vector<wxString> asDropped = ListedRows(dialog);
        ASSERT_EQ(asDropped.size(), 4u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Drop(dialog, PathsOf({"earlier.mid"}));
            const CopiedFiles clipboard(c.list, c.targets);
            PressKey(dialog, *dialog.FileList(), 'v', wxMOD_CONTROL);
            EXPECT_TRUE(PumpUntil([&] { return !dialog.Busy() && ListedRows(dialog) == asDropped; }))
                << ListedRows(dialog).size() << " rows";
        }
        // Text that names no file changes nothing.
        gtk_clipboard_set_text(CopiedFiles::Clipboard(), "just words", -1);
        PressKey(dialog, *dialog.FileList(), 'v', wxMOD_CONTROL);
        WaitUntilIdle(dialog);
        EXPECT_EQ(ListedRows(dialog), asDropped);
    });
}

TEST_F(DialogTest, CtrlVOfMoreFilesThanTheListTakesIsRefusedWithTheBox)
{
    std::string uris;
    for (std::size_t i = 0; i < kDroppedFileSlots; ++i) {
        uris += UriOf(dir_.Path(std::to_string(i) + ".mid")) + "\r\n";
    }
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"earlier.mid"}));
        const CopiedFiles clipboard(uris, {"text/uri-list"});
        ShownBox box;
        wxTEST_DIALOG(
            {
                PressKey(dialog, *dialog.FileList(), 'v', wxMOD_CONTROL);
                EXPECT_TRUE(PumpUntil([&] { return box.shown; }));
            },
            ExpectBox(box));
        EXPECT_EQ(box.message, ShownText(kTooManyFilesText));
        EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf({"earlier.mid"})));
    });
}

// Ctrl+O opens the file chooser and Ctrl+Shift+O the folder chooser, several
// at once; cancelled, they change nothing. (Choosing in one is the
// end-to-end tests' part: GTK's chooser lists a folder only on screen.)
template <typename Chooser>
class CancelChooser : public wxExpectModalBase<Chooser, CancelChooser<Chooser>> {
public:
    CancelChooser(wxString* caption, long* style) : caption_(caption), style_(style) {}

protected:
    int OnInvoked(Chooser* dialog) const override
    {
        *caption_ = wxString::FromUTF8(gtk_window_get_title(GTK_WINDOW(dialog->GetHandle())));
        *style_ = dialog->GetWindowStyle();
        return wxID_CANCEL;
    }
    wxString GetDefaultDescription() const override { return "a chooser"; }

private:
    wxString* caption_;
    long* style_;
};

TEST_F(DialogTest, CtrlOOpensTheChoosersAndCancelChangesNothing)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"earlier.mid"}));
        wxString caption;
        long style = 0;
        wxTEST_DIALOG(
            {
                PressKey(dialog, *dialog.FileList(), 'o', wxMOD_CONTROL);
                WaitUntilIdle(dialog);
            },
            CancelChooser<wxFileDialog>(&caption, &style));
        EXPECT_EQ(caption, ShownText(kOpenFilesCaption));
        EXPECT_TRUE(style & wxFD_MULTIPLE);
        wxTEST_DIALOG(
            {
                PressKey(dialog, *dialog.FileList(), 'o', wxMOD_CONTROL | wxMOD_SHIFT);
                WaitUntilIdle(dialog);
            },
            CancelChooser<wxDirDialog>(&caption, &style));
        EXPECT_EQ(caption, ShownText(kOpenFoldersCaption));
        EXPECT_TRUE(style & wxDD_MULTIPLE);
        EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf({"earlier.mid"})));
        EXPECT_NE(dialog.GetDropTarget(), nullptr);
    });
}

TEST_F(DialogTest, TheListsTooltipNamesTheKeys)
{
    CVolumeConverterDlg dialog(nullptr);
    const wxString tip = dialog.FileList()->GetToolTipText();
    EXPECT_TRUE(tip.Contains("Ctrl+V")) << tip.utf8_str();
    EXPECT_TRUE(tip.Contains("Ctrl+O")) << tip.utf8_str();
}

// --- A window that grows -------------------------------------------------------

// The list takes the added room in whole rows (no more of it than a row's
// height is left), the buttons keep their distances from the bottom edge
// ("終了" also from the right one), and the window goes no smaller than its
// layout.
TEST_F(DialogTest, ALargerWindowGivesTheListTheRoomWithWholeRows)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        std::vector<std::string> names;
        for (int i = 0; i < 200; ++i) {
            names.push_back(std::to_string(i) + ".mid");
        }
        Drop(dialog, PathsOf(names));
        const wxSize least = dialog.GetClientSize();
        const wxRect list = dialog.FileList()->GetRect();
        const wxPoint convert = dialog.FindWindow(IDC_CONVERT)->GetPosition();
        const wxPoint exit = dialog.FindWindow(IDC_EXIT)->GetPosition();
        // Among them the window sizes at which rows were once cut (700 x
        // 333, 350 and 400).
        std::vector<wxSize> sizes = {least + wxSize(0, 1), least + wxSize(37, 101), least + wxSize(300, 333),
                                     least + wxSize(1, 0)};
        for (const int height : {333, 350, 400}) {
            sizes.push_back(wxSize(700, height) - dialog.GetSize() + dialog.GetClientSize());
        }
        for (const wxSize size : sizes) {
            const wxSize added = size - least;
            SCOPED_TRACE(testing::Message() << "added " << added.x << " x " << added.y);
            dialog.SetClientSize(size);
            ListGeometry geometry;
            EXPECT_TRUE(PumpUntil([&] {
                geometry = GeometryOf(*dialog.FileList());
                const int rows = geometry.rowPitch > 0 ? geometry.visibleHeight / geometry.rowPitch : 0;
                const wxSize listSize = dialog.FileList()->GetRect().GetSize();
                const int room = list.GetHeight() + added.y;
                return dialog.GetClientSize() == size && listSize.x == list.GetWidth() + added.x &&
                       listSize.y <= room && room - listSize.y < geometry.rowPitch && rows >= 3 &&
                       geometry.visibleHeight == rows * geometry.rowPitch;
            })) << geometry.visibleHeight << " px in rows of " << geometry.rowPitch << ", the list "
                << dialog.FileList()->GetSize().y << " px";
            EXPECT_EQ(dialog.FileList()->GetPosition(), list.GetPosition());
            EXPECT_EQ(dialog.FindWindow(IDC_CONVERT)->GetPosition(), convert + wxSize(0, added.y));
            EXPECT_EQ(dialog.FindWindow(IDC_EXIT)->GetPosition(), exit + added);
        }
        const wxSize minimum = dialog.GetMinClientSize();
        EXPECT_EQ(minimum, least);
    });
}

// --- Converting ----------------------------------------------------------------

TEST_F(DialogTest, ConvertShowsTheRunsTextInAPlainBoxAndWritesTheOutputs)
{
    dir_.Write("song.mid", kSong);
    dir_.Write("曲.mid", kSong);
    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::string_view text;
        std::vector<std::string> outputs;
        int selected;  // the row the run stopped at, shown selected
    };
    const Case cases[] = {
        {"before any drop", {}, kNoFilesText, {}, wxNOT_FOUND},
        {"real files", {"song.mid", "曲.mid"}, kFinishedText, {"Mivo_song.mid", "Mivo_曲.mid"}, wxNOT_FOUND},
        {"the same file twice", {"song.mid", "song.mid"}, kFinishedText, {"Mivo_song.mid"}, wxNOT_FOUND},
        {"stops at a file of another type", {"song.mid", "notes.txt", "曲.mid"}, kNotMidiNameText, {"Mivo_song.mid"}, 1},
        {"stops at a missing file", {"missing.mid", "song.mid"}, kFileNotFoundText, {}, 0},
    };
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const char* output : {"Mivo_song.mid", "Mivo_曲.mid"}) {
                std::filesystem::remove(dir_.Path(output));
            }
            // A short run looks as it always has: no progress window.
            const ProgressWindowWatch progress;
            const ShownBox box = DropAndConvert(dialog, PathsOf(c.dropped));
            EXPECT_FALSE(progress.Seen());
            EXPECT_EQ(box.message, ShownText(c.text));
            EXPECT_EQ(box.caption, ExecutableName());
            EXPECT_EQ(box.owner, &dialog);
            EXPECT_FALSE(box.generic);
            EXPECT_EQ(SelectedRow(dialog), c.selected);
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

// The box of a failed file covers its row: once it has closed, the row
// takes the keyboard as the list's current row, so that a screen reader
// reads which file it was. A run that went through leaves the keyboard on
// "変換".
TEST_F(DialogTest, TheFailedFilesRowTakesTheKeyboardOnceTheBoxHasClosed)
{
    dir_.Write("song.mid", kSong);
    dir_.Write("broken.mid", Bytes{'M', 'T', 'h', 'd'});
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        auto* view = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(dialog.FileList()->GetHandle())));
        const auto cursorRow = [&] {
            GtkTreePath* path = nullptr;
            gtk_tree_view_get_cursor(view, &path, nullptr);
            const int row = path != nullptr ? gtk_tree_path_get_indices(path)[0] : -1;
            gtk_tree_path_free(path);
            return row;
        };
        Drop(dialog, PathsOf({"song.mid", "song.mid"}));
        GiveFocus(dialog, *dialog.FindWindow(IDC_CONVERT));
        EXPECT_EQ(Convert(dialog).message, ShownText(kFinishedText));
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dialog.FindWindow(IDC_CONVERT); }));

        Drop(dialog, PathsOf({"song.mid", "broken.mid", "song.mid"}));
        GiveFocus(dialog, *dialog.FindWindow(IDC_CONVERT));
        EXPECT_EQ(Convert(dialog).message, ShownText(kUnsupportedFormatText));
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dialog.FileList(); }));
        EXPECT_EQ(cursorRow(), 1);
        EXPECT_EQ(SelectedRow(dialog), 1);
    });
}

// A file-error box about a long path keeps to its part of the screen: the
// text wraps at its spaces and folders, each line no wider than that part,
// and the output's name stays whole on a line of its own.
TEST_F(DialogTest, AFileErrorAboutALongPathWrapsWithTheNameWhole)
{
    const std::string folders = std::string(60, 'f') + "/" + std::string(60, 'g') + "/" + std::string(60, 'h');
    const std::string name = "02_交響曲第九番ニ短調作品125合唱付き完全版.mid";
    std::filesystem::create_directories(dir_.Path(folders));
    dir_.Write(folders + "/" + name, kSong);
    std::filesystem::create_symlink("/dev/full", dir_.Path(folders + "/Mivo_" + name));
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        const ShownBox box = DropAndConvert(dialog, PathsOf({folders + "/" + name}));
        const wxString whole = "Disk full while accessing " + PathOf(folders + "/Mivo_" + name) + ".";
        wxString unwrapped = box.message;
        unwrapped.Replace("\n", "");
        wxString wholeWithoutSpaces = whole;
        wholeWithoutSpaces.Replace(" ", "");
        unwrapped.Replace(" ", "");
        EXPECT_EQ(unwrapped, wholeWithoutSpaces);
        wxScreenDC measure;
        measure.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        const int screen = wxDisplay(&dialog).GetClientArea().GetWidth();
        bool nameWhole = false;
        for (const wxString& line : wxSplit(box.message, '\n', '\0')) {
            EXPECT_LE(measure.GetTextExtent(line).x, screen * 3 / 4) << line;
            nameWhole = nameWhole || line == Utf8("Mivo_" + name + ".");
        }
        EXPECT_TRUE(nameWhole) << box.message;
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
        EXPECT_EQ(SelectedRow(dialog), 0);

        // Still running: the next run goes through.
        ASSERT_TRUE(dialog.IsModal());
        std::filesystem::remove(dir_.Path("Mivo_song.mid"));
        EXPECT_EQ(DropAndConvert(dialog, {}).message, ShownText(kFinishedText));
        EXPECT_EQ(dir_.Read("Mivo_song.mid"), kConvertedSong);
    });
}

TEST_F(DialogTest, TheFileARunStoppedAtIsScrolledIntoView)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) {
        names.push_back("song" + std::to_string(i) + ".mid");
        dir_.Write(names.back(), kSong);
    }
    names.push_back("broken.mid");
    dir_.Write("broken.mid", Bytes{'M', 'T', 'h', 'd'});
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        EXPECT_EQ(DropAndConvert(dialog, PathsOf(names)).message, ShownText(kUnsupportedFormatText));
        EXPECT_EQ(SelectedRow(dialog), 1500);
        auto* view = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(dialog.FileList()->GetHandle())));
        GtkTreePath* first = nullptr;
        GtkTreePath* last = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            if (first != nullptr) {
                gtk_tree_path_free(first);
                gtk_tree_path_free(last);
            }
            return gtk_tree_view_get_visible_range(view, &first, &last) &&
                   gtk_tree_path_get_indices(last)[0] == 1500;
        })) << "the failing row is not in view";
        gtk_tree_path_free(first);
        gtk_tree_path_free(last);
    });
}

TEST_F(DialogTest, FilesOnTheCommandLineFillTheListAsADropWould)
{
    struct Case {
        const char* what;
        std::vector<wxString> files;
        std::size_t listed;
        bool tooMany;
    };
    const std::vector<wxString> three = PathsOf({"b.mid", "a.mid", "曲.mid"});
    const Case cases[] = {
        {"three files, in their order", three, 3, false},
        {"more than the slots", std::vector<wxString>(kDroppedFileSlots, PathOf("a.mid")), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVolumeConverterDlg dialog(nullptr, c.files);
        RunModal(dialog, [&] {
            ShownBox box;
            const auto listed = [&] {
                EXPECT_TRUE(PumpUntil([&] {
                    return !dialog.Busy() && (c.tooMany ? box.shown : dialog.FileList()->GetCount() == c.listed);
                }));
            };
            if (c.tooMany) {
                wxTEST_DIALOG(listed(), ExpectBox(box));
            } else {
                listed();  // and nothing converted until "変換": no box
            }
            if (c.tooMany) {
                EXPECT_EQ(box.message, ShownText(kTooManyFilesText));
                EXPECT_EQ(box.owner, &dialog);
            } else {
                EXPECT_EQ(ListedRows(dialog), RowsOf(c.files));
                EXPECT_EQ(EnginePaths(dialog), (std::vector<std::string>{dir_.Path("b.mid"), dir_.Path("a.mid"),
                                                                   dir_.Path("曲.mid")}));
            }
            EXPECT_EQ(dialog.FileList()->GetCount(), c.listed);
        });
    }
}

// --- Long runs ---------------------------------------------------------------

// A song of about 300 KB (by default): more than a pipe holds, so a run
// writing it to a FIFO stays in that write until the test reads.
Bytes LongSong(std::uint8_t velocity, int notes = 100'000)
{
    Bytes events = {0x00, 0x90, 0x3C, velocity};
    for (int i = 0; i < notes; ++i) {
        Append(events, {0x00, 0x3C, velocity});
    }
    Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(events);
}

// A run held in its second file: first.mid is written, then big.mid's output
// is a FIFO that the test reads only when it lets the run go; after.mid
// comes last. The run is held to one CPU (ctest starts these tests under
// taskset), so no later file is being converted meanwhile.
class HeldRunTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        dir_.Write("first.mid", kSong);
        dir_.Write("big.mid", LongSong(100));
        dir_.Write("after.mid", kSong);
        ASSERT_EQ(::mkfifo(dir_.Path("Mivo_big.mid").c_str(), 0600), 0);
        // Opened for reading first, so that the run's open for writing succeeds.
        fifo_ = ::open(dir_.Path("Mivo_big.mid").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo_, 0);
    }
    void TearDown() override
    {
        ::close(fifo_);
        DialogTest::TearDown();
    }

    // Starts the run and waits for its progress window.
    CRunProgressDlg* StartHeldRun(CVolumeConverterDlg& dialog)
    {
        Drop(dialog, PathsOf({"first.mid", "big.mid", "after.mid"}));
        Click(dialog, IDC_CONVERT);
        EXPECT_TRUE(dialog.Busy());
        EXPECT_TRUE(PumpUntil([&] { return dialog.ProgressWindow() != nullptr; })) << "no progress window";
        return dialog.ProgressWindow();
    }

    // Lets the run go and records the box it ends with; returns what the run
    // wrote of big.mid's output.
    Bytes LetTheRunGoAndExpectBox(ShownBox& box)
    {
        Bytes written;
        wxTEST_DIALOG(
            {
                written = LetTheRunGo();
                EXPECT_TRUE(PumpUntil([&] { return box.shown; }));
            },
            ExpectBox(box));
        return written;
    }

    // Reads the FIFO while the dialog handles its events, until the run has
    // written big.mid's output whole and closed it.
    Bytes LetTheRunGo()
    {
        Bytes written;
        bool ended = false;
        EXPECT_TRUE(PumpUntil([&] {
            std::uint8_t chunk[65536];
            const ssize_t got = ::read(fifo_, chunk, sizeof chunk);
            if (got > 0) {
                written.insert(written.end(), chunk, chunk + got);
            }
            ended = got == 0;
            return ended;
        }));
        return written;
    }

    // What a stopped run leaves: the file before intact, none after. The one
    // being written is a FIFO that took no byte after the stop, so the stop
    // ended its write: the reader got the start of the output, in order.
    void ExpectStoppedAfterTheSecondFile(const Bytes& written)
    {
        EXPECT_EQ(dir_.Read("Mivo_first.mid"), kConvertedSong);
        const Bytes whole = LongSong(127);
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(written.size() <= whole.size() && std::equal(written.begin(), written.end(), whole.begin()))
            << "the FIFO got other bytes than the start of the output";
        EXPECT_FALSE(dir_.Exists("Mivo_after.mid"));
    }

    int fifo_ = -1;
};

TEST_F(HeldRunTest, ShowsTheProgressWindowAndKeepsTheDialogAnswering)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        CRunProgressDlg* progress = StartHeldRun(dialog);
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->IsShown());
        EXPECT_EQ(progress->GetParent(), &dialog);
        EXPECT_EQ(progress->GetTitle(), ExecutableName());
        EXPECT_EQ(progress->GetFont(), dialog.GetFont());
        EXPECT_EQ(progress->StopButton()->GetLabel(), ShownText("中止"));
        EXPECT_TRUE(progress->StopButton()->IsEnabled());
        // The count goes with the file shown: big.mid is the second of three.
        EXPECT_TRUE(PumpUntil([&] { return progress->CountText()->GetLabel() == "2 / 3"; }))
            << progress->CountText()->GetLabel().utf8_str();
        const wxString shown = progress->FileText()->GetLabel();
        EXPECT_TRUE(shown == PathOf("big.mid") || (shown.Contains(L"\u2026") && shown.EndsWith("/big.mid")))
            << shown.utf8_str();
        EXPECT_LE(progress->FileText()->GetTextExtent(shown).x, progress->FileText()->GetClientSize().x);
        // One file written, and perhaps a part of big.mid, whose write waits
        // for the FIFO's reader.
        // One file written and big.mid read, its write waiting for the
        // FIFO's reader: half of the second third.
        EXPECT_TRUE(PumpUntil([&] { return progress->Bar()->GetValue() == progress->Bar()->GetRange() / 2; }))
            << progress->Bar()->GetValue();

        // Busy: both buttons disabled, a drop refused (no drop target, so
        // the drag source is told) or ignored, Enter does not end it.
        EXPECT_FALSE(dialog.FindWindow(IDC_CONVERT)->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(IDC_EXIT)->IsEnabled());
        EXPECT_EQ(dialog.GetDropTarget(), nullptr);
        DeliverDrop(dialog, PathsOf({"ignored.mid"}));
        EXPECT_EQ(dialog.FileList()->GetCount(), 3u);
        PressKey(dialog, *dialog.FileList(), WXK_RETURN);
        EXPECT_TRUE(dialog.IsModal());

        // Let go, the run ends with every file written and the window gone.
        ShownBox box;
        const Bytes written = LetTheRunGoAndExpectBox(box);
        EXPECT_EQ(box.message, ShownText(kFinishedText));
        EXPECT_FALSE(box.progressShown) << "the box opened under the progress window";
        EXPECT_EQ(dialog.ProgressWindow(), nullptr);
        EXPECT_EQ(written, LongSong(127));
        EXPECT_EQ(dir_.Read("Mivo_after.mid"), kConvertedSong);
        EXPECT_TRUE(dialog.FindWindow(IDC_CONVERT)->IsEnabled());
        EXPECT_TRUE(dialog.FindWindow(IDC_EXIT)->IsEnabled());
        EXPECT_NE(dialog.GetDropTarget(), nullptr);
    });
}

// One large file moves the bar as its output goes out, long before it is
// done: half for its read, then with each piece its write hands over.
TEST_F(HeldRunTest, TheBarMovesWithTheBytesOfOneLargeFile)
{
    constexpr int kNotes = 5'000'000;  // 15 MB: a write of several pieces
    dir_.Write("big.mid", LongSong(100, kNotes));
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        Drop(dialog, PathsOf({"big.mid"}));
        Click(dialog, IDC_CONVERT);
        ASSERT_TRUE(PumpUntil([&] { return dialog.ProgressWindow() != nullptr; })) << "no progress window";
        const wxGauge& bar = *dialog.ProgressWindow()->Bar();
        EXPECT_TRUE(PumpUntil([&] { return bar.GetValue() == bar.GetRange() / 2; })) << bar.GetValue();

        // A third of the output taken: its first piece is written.
        Bytes written;
        const std::size_t aThird = LongSong(127, kNotes).size() / 3;
        EXPECT_TRUE(PumpUntil([&] {
            std::uint8_t chunk[65536];
            const ssize_t got = ::read(fifo_, chunk, sizeof chunk);
            if (got > 0) {
                written.insert(written.end(), chunk, chunk + got);
            }
            return written.size() >= aThird;
        }));
        EXPECT_TRUE(PumpUntil([&] { return bar.GetValue() > bar.GetRange() / 2; })) << bar.GetValue();
        EXPECT_LT(bar.GetValue(), bar.GetRange());

        ShownBox box;
        const Bytes rest = LetTheRunGoAndExpectBox(box);
        written.insert(written.end(), rest.begin(), rest.end());
        EXPECT_EQ(box.message, ShownText(kFinishedText));
        EXPECT_TRUE(written == LongSong(127, kNotes));
    });
}

TEST_F(HeldRunTest, StopFromTheButtonEscOrTheCloseBoxEndsWithStopped)
{
    struct Case {
        const char* what;
        std::function<void(CVolumeConverterDlg&, CRunProgressDlg&)> stop;
    };
    const Case cases[] = {
        {"中止", [](CVolumeConverterDlg&, CRunProgressDlg& p) {
             wxCommandEvent click(wxEVT_BUTTON, IDC_STOP);
             click.SetEventObject(p.StopButton());
             p.StopButton()->HandleWindowEvent(click);
         }},
        {"Esc in the progress window", [](CVolumeConverterDlg&, CRunProgressDlg& p) {
             wxUIActionSimulator keyboard;
             gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(p.GetHandle())), GDK_CURRENT_TIME);
             ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(p.GetHandle())); }));
             p.StopButton()->SetFocus();
             ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == p.StopButton(); }));
             keyboard.Char(WXK_ESCAPE);
         }},
        {"its close box", [](CVolumeConverterDlg&, CRunProgressDlg& p) {
             gtk_window_close(GTK_WINDOW(p.GetHandle()));
         }},
        {"Esc in the dialog", [](CVolumeConverterDlg& d, CRunProgressDlg&) {
             PressKey(d, *d.FileList(), WXK_ESCAPE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_.Path("Mivo_first.mid"));
        std::filesystem::remove(dir_.Path("Mivo_after.mid"));
        CVolumeConverterDlg dialog(nullptr);
        RunModal(dialog, [&] {
            CRunProgressDlg* progress = StartHeldRun(dialog);
            ASSERT_NE(progress, nullptr);
            // The stop ends the wait for the FIFO's reader, so the run may end,
            // and its box open, as soon as events are handled after it.
            ShownBox box;
            Bytes written;
            wxTEST_DIALOG(
                {
                    c.stop(dialog, *progress);
                    EXPECT_TRUE(PumpUntil([&] { return StopRequested() || !dialog.Busy(); }))
                        << "no stop was asked for";
                    EXPECT_TRUE(!dialog.Busy() || dialog.ProgressWindow() != nullptr)
                        << "the window stays until the run has stopped";
                    written = LetTheRunGo();
                    EXPECT_TRUE(PumpUntil([&] { return box.shown; }));
                },
                ExpectBox(box));
            EXPECT_EQ(box.message, ShownText(kStoppedText));
            EXPECT_EQ(box.owner, &dialog);
            ExpectStoppedAfterTheSecondFile(written);
            EXPECT_TRUE(dialog.IsModal());
        });
    }
}

TEST_F(HeldRunTest, TheDialogsCloseBoxStopsTheRunAndEndsWithoutABox)
{
    CVolumeConverterDlg dialog(nullptr);
    const int result = RunModal(dialog, [&] {
        ASSERT_NE(StartHeldRun(dialog), nullptr);
        gtk_window_close(GTK_WINDOW(dialog.GetHandle()));
        EXPECT_TRUE(PumpUntil([] { return StopRequested(); }));
        EXPECT_TRUE(dialog.IsModal()) << "the dialog ended before the run had stopped";
        const Bytes written = LetTheRunGo();
        EXPECT_TRUE(PumpUntil([&] { return !dialog.IsModal(); }));
        ExpectStoppedAfterTheSecondFile(written);
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

// A path too long for the progress window is shortened in the middle, its
// file's name kept whole; a short one is shown whole.
TEST_F(DialogTest, TheProgressWindowShortensALongPathInTheMiddle)
{
    CVolumeConverterDlg dialog(nullptr);
    CRunProgressDlg progress(&dialog, {});
    const wxString shortPath = "/music/a.mid";
    const wxString longPath = "/home/user/" + wxString('x', 300) + Utf8("/夜想曲 第2番.mid");
    progress.ShowRun({0, 2}, "1 / 2", shortPath);
    EXPECT_EQ(progress.FileText()->GetLabel(), shortPath);
    progress.ShowRun({1, 2}, "2 / 2", longPath);
    const wxString shown = progress.FileText()->GetLabel();
    EXPECT_TRUE(shown.StartsWith("/home/")) << shown.utf8_str();
    EXPECT_TRUE(shown.Contains(L"\u2026")) << shown.utf8_str();
    EXPECT_TRUE(shown.EndsWith(Utf8("/夜想曲 第2番.mid"))) << shown.utf8_str();
    EXPECT_LE(progress.FileText()->GetTextExtent(shown).x, progress.FileText()->GetClientSize().x);
}

// The run reads the dialog's list on its own thread: a drop meanwhile changes
// neither the rows nor the paths the run converts.
TEST_F(HeldRunTest, DropWhileARunIsBusyIsIgnored)
{
    CVolumeConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
        ASSERT_NE(StartHeldRun(dialog), nullptr);
        const std::vector<std::string> running = EnginePaths(dialog);
        DeliverDrop(dialog, PathsOf({"ignored.mid"}));
        wxTheApp->Yield(true);
        EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf({"first.mid", "big.mid", "after.mid"})));
        EXPECT_EQ(EnginePaths(dialog), running);
        ShownBox box;
        (void)LetTheRunGoAndExpectBox(box);
        EXPECT_EQ(box.message, ShownText(kFinishedText));
        EXPECT_EQ(dir_.Read("Mivo_after.mid"), kConvertedSong);
        EXPECT_EQ(ListedRows(dialog), RowsOf(PathsOf({"first.mid", "big.mid", "after.mid"})));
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
        {"Enter in the list on a selected row",
         [](CVolumeConverterDlg& d) {
             Drop(d, {"a.mid", "b.mid"});
             d.FileList()->SetSelection(1);
             PressKey(d, *d.FileList(), WXK_RETURN);
         },
         wxID_OK},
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
            EXPECT_EQ(box.message, ShownText(kNoFilesText));
            wxTheApp->Yield(true);
            EXPECT_TRUE(dialog.IsModal());
        });
    }
}

}  // namespace
}  // namespace mivo::test
