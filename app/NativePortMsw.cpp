// What the program needs of Windows beyond wxWidgets. A wxListBox is the
// system's list box control; with wxLB_HSCROLL it has WS_HSCROLL, and wx
// sets its horizontal extent to the widest item as items are added.
#include "NativePort.h"

#include <wx/event.h>
#include <wx/listbox.h>
#include <wx/msw/wrapwin.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>
#include <wx/wupdlock.h>

#include "files/FileListView.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::app {

// The installer and the uninstaller test for this name (RUNNING_MUTEX in
// res/windows/installer.nsi) before they touch the program's files: a
// running program cannot be replaced or removed.
constexpr wchar_t kRunningMutexName[] = L"MivoChord_Volume_Converter.Running";

void MarkProgramRunning()
{
    // Never closed: the system closes it when the process ends, however it
    // ends.
    ::CreateMutexW(nullptr, FALSE, kRunningMutexName);
}

// NONCLIENTMETRICS' message font, which the system's boxes are drawn in.
wxString SystemMessageFace()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return "Segoe UI";
    }
    return wxString(metrics.lfMessageFont.lfFaceName);
}

void PrepareFileList(wxListBox&) {}

// The system's accessibility names a list box by the static text before it
// in the window order, which the layout gives it.
void NameByLabel(wxListBox&, wxStaticText&) {}

// There a static text names only a control without text of its own after it
// (the bar, named by the file's path), never a button.
void KeepUnrelated(wxStaticText&) {}

// wx makes its list boxes with LBS_NOINTEGRALHEIGHT, which shows the last row
// cut where the height is not a whole number of rows: the list is made as
// tall as the whole rows that fit in room, its border and (when shown) its
// horizontal scroll bar included.
void PlaceFileList(wxListBox& list, const wxRect& room)
{
    list.SetSize(room.x, room.y, room.width, list.GetSize().y);
    const auto window = static_cast<HWND>(list.GetHandle());
    const auto rowHeight = static_cast<int>(::SendMessageW(window, LB_GETITEMHEIGHT, 0, 0));
    RECT outer{};
    RECT inner{};
    int height = room.height;
    if (::GetWindowRect(window, &outer) && ::GetClientRect(window, &inner)) {
        const int frame = (outer.bottom - outer.top) - (inner.bottom - inner.top);
        height = WholeRowsHeight(room.height, frame, rowHeight);
    }
    list.SetSize(room.x, room.y, room.width, height);
}

// LB_SETCARETINDEX: the row with the focus rectangle, which the system's
// accessibility reports as the list's focused item.
void FocusRow(wxListBox& list, unsigned int row)
{
    list.SetFocus();
    list.DeselectAll();
    list.SetSelection(static_cast<int>(row));
    ::SendMessageW(static_cast<HWND>(list.GetHandle()), LB_SETCARETINDEX, row, FALSE);
    list.EnsureVisible(static_cast<int>(row));
}

// LB_SETSEL with the index -1 selects every row of a list of several
// selections at once.
void SelectAllRows(wxListBox& list)
{
    ::SendMessageW(static_cast<HWND>(list.GetHandle()), LB_SETSEL, TRUE, -1);
}

namespace {

// The system's store of accessible properties, made once on the UI thread;
// null where it has none.
IAccPropServices* AccessibleProperties()
{
    static IAccPropServices* const services = [] {
        IAccPropServices* made = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                      reinterpret_cast<void**>(&made)))) {
            return static_cast<IAccPropServices*>(nullptr);
        }
        return made;
    }();
    return services;
}

void SetAccessibleText(HWND window, const MSAAPROPID& property, const wxString& text)
{
    if (IAccPropServices* services = AccessibleProperties()) {
        services->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property,
                                 text.wc_str());
    }
}

}  // namespace

// The system's accessible object of a window of its own class takes its
// name from the window text; a common control's (the bar's) from the label
// before it, so the name is also set as an accessible property of its
// window, which comes first.
void NameForScreenReaders(wxWindow& window, const wxString& name)
{
    ::SetWindowTextW(window.GetHWND(), name.wc_str());
    SetAccessibleText(window.GetHWND(), PROPID_ACC_NAME, name);
}

namespace {

// The paths of a drop, read in one pass over the shell's DROPFILES block.
// wx asks DragQueryFile for each path by its index, and each call walks the
// block from its start: for 100,000 paths, minutes with the window frozen.
std::vector<wxString> DroppedPaths(HDROP drop)
{
    std::vector<wxString> paths;
    const auto* block = static_cast<const DROPFILES*>(::GlobalLock(drop));
    if (block == nullptr) {
        return paths;
    }
    const auto* names = reinterpret_cast<const char*>(block) + block->pFiles;
    if (block->fWide) {
        for (const auto* name = reinterpret_cast<const wchar_t*>(names); *name != L'\0';) {
            const std::wstring_view path(name);
            paths.emplace_back(path.data(), path.size());
            name += path.size() + 1;
        }
    } else {
        for (const char* name = names; *name != '\0';) {
            const std::string_view path(name);
            paths.emplace_back(path.data(), wxConvLocal, path.size());
            name += path.size() + 1;
        }
    }
    ::GlobalUnlock(drop);
    return paths;
}

LRESULT CALLBACK ReadDropsInOnePass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR target)
{
    if (message != WM_DROPFILES) {
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    const auto drop = reinterpret_cast<HDROP>(wParam);
    const std::vector<wxString> paths = DroppedPaths(drop);
    ::DragFinish(drop);
    // wxDropFilesEvent takes ownership of a new[] array, as wx's own does.
    auto* files = new wxString[paths.size()];
    std::copy(paths.begin(), paths.end(), files);
    auto* handler = reinterpret_cast<wxWindow*>(target);
    wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(paths.size()), files);
    event.SetEventObject(handler);
    handler->HandleWindowEvent(event);
    return 0;
}

}  // namespace

// Explorer's "Copy" puts the files on the clipboard as CF_HDROP, the same
// block a drop hands over (and Wine makes one from an X11 text/uri-list).
std::vector<wxString> FilesOnClipboard(wxWindow& window)
{
    std::vector<wxString> paths;
    if (!::IsClipboardFormatAvailable(CF_HDROP) || !::OpenClipboard(static_cast<HWND>(window.GetHandle()))) {
        return paths;
    }
    if (HANDLE data = ::GetClipboardData(CF_HDROP)) {
        paths = DroppedPaths(static_cast<HDROP>(data));
    }
    ::CloseClipboard();
    return paths;
}

namespace {

// The shell's own chooser (IFileOpenDialog): files and folders alike, many at
// once; wx's file dialog would bring a tree control and more into the build.
std::vector<wxString> Chosen(wxWindow& owner, const wxString& caption, FILEOPENDIALOGOPTIONS kind,
                             const std::vector<COMDLG_FILTERSPEC>& filter)
{
    std::vector<wxString> paths;
    IFileOpenDialog* chooser = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(&chooser)))) {
        return paths;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    chooser->GetOptions(&options);
    chooser->SetOptions(options | kind | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    chooser->SetTitle(caption.wc_str());
    if (!filter.empty()) {
        chooser->SetFileTypes(static_cast<UINT>(filter.size()), filter.data());
    }
    IShellItemArray* items = nullptr;
    if (SUCCEEDED(chooser->Show(static_cast<HWND>(owner.GetHandle()))) && SUCCEEDED(chooser->GetResults(&items))) {
        DWORD count = 0;
        items->GetCount(&count);
        for (DWORD i = 0; i < count; ++i) {
            IShellItem* item = nullptr;
            PWSTR path = nullptr;
            if (SUCCEEDED(items->GetItemAt(i, &item)) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                paths.emplace_back(path);
                ::CoTaskMemFree(path);
            }
            if (item != nullptr) {
                item->Release();
            }
        }
        items->Release();
    }
    chooser->Release();
    return paths;
}

}  // namespace

std::vector<wxString> ChooseFiles(wxWindow& owner, const wxString& caption, const wxString& filter)
{
    // "description|patterns|description|patterns", as wxFileDialog takes it.
    const wxArrayString parts = wxStringTokenize(filter, "|", wxTOKEN_RET_EMPTY_ALL);
    std::vector<std::wstring> texts;
    for (const wxString& part : parts) {
        texts.push_back(part.ToStdWstring());
    }
    std::vector<COMDLG_FILTERSPEC> filters;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
        filters.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    }
    return Chosen(owner, caption, FOS_FILEMUSTEXIST, filters);
}

std::vector<wxString> ChooseFolders(wxWindow& owner, const wxString& caption)
{
    return Chosen(owner, caption, FOS_PICKFOLDERS, {});
}

namespace {

// Every change of the window's size passes here, a resize through the
// frame (which Windows has already held to WM_GETMINMAXINFO's least size)
// and one that Wine brings from its X11 window alike.
// A size held back is set once more, after the change that asked for less:
// Wine's X11 window keeps the size its window manager gave it until the
// window's size changes again.
const UINT kSizeHeldBack = ::RegisterWindowMessageW(L"MivoChord_Volume_Converter.SizeHeldBack");

LRESULT CALLBACK HoldToLeastSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR target)
{
    if (message == WM_WINDOWPOSCHANGING) {
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        const wxSize least = reinterpret_cast<wxWindow*>(target)->GetMinSize();
        if ((position->flags & SWP_NOSIZE) == 0 && !::IsIconic(window) &&
            (position->cx < least.x || position->cy < least.y)) {
            position->cx = std::max(position->cx, least.x);
            position->cy = std::max(position->cy, least.y);
            ::PostMessageW(window, kSizeHeldBack, 0, 0);
        }
    } else if (message == kSizeHeldBack && kSizeHeldBack != 0) {
        RECT frame{};
        if (::GetWindowRect(window, &frame)) {
            const int width = frame.right - frame.left;
            const int height = frame.bottom - frame.top;
            constexpr UINT kSizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
            ::SetWindowPos(window, nullptr, 0, 0, width, height + 1, kSizeOnly);
            ::SetWindowPos(window, nullptr, 0, 0, width, height, kSizeOnly);
        }
        return 0;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void KeepLeastSize(wxWindow& window)
{
    ::SetWindowSubclass(static_cast<HWND>(window.GetHandle()), HoldToLeastSize, 2,
                        reinterpret_cast<DWORD_PTR>(&window));
}

void PrepareDropTarget(wxWindow& window)
{
    ::SetWindowSubclass(static_cast<HWND>(window.GetHandle()), ReadDropsInOnePass, 1,
                        reinterpret_cast<DWORD_PTR>(&window));
}

// A window made after the dialog went modal is not disabled by it.
void PrepareProgressWindow(wxWindow&) {}

// Redrawing is off meanwhile (WM_SETREDRAW), so that the control does not
// update its scroll bar after every row added; wx reserves the rows' storage
// in one LB_INITSTORAGE first.
void ReplaceListItems(wxListBox& list, std::size_t count, const wxString* items)
{
    const wxWindowUpdateLocker noRedraw(&list);
    list.Set(static_cast<unsigned int>(count), items);
}

namespace {

// The owner of the box being opened on this thread, and its description
// for screen readers, for the hook below.
thread_local HWND boxOwner = nullptr;
thread_local const wxString* boxDescription = nullptr;

// The system centres a message box on the screen; the box is moved over its
// owner as it is activated, before it is first drawn.
LRESULT CALLBACK CentreBoxOnOwner(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && (boxOwner != nullptr || boxDescription != nullptr)) {
        const auto box = reinterpret_cast<HWND>(wParam);
        RECT owner{};
        RECT self{};
        if (::GetWindowRect(boxOwner, &owner) && ::GetWindowRect(box, &self)) {
            const LONG width = self.right - self.left;
            const LONG height = self.bottom - self.top;
            const LONG left = owner.left + (owner.right - owner.left - width) / 2;
            const LONG top = owner.top + (owner.bottom - owner.top - height) / 2;
            ::SetWindowPos(box, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (boxDescription != nullptr && !boxDescription->empty()) {
            SetAccessibleText(box, PROPID_ACC_DESCRIPTION, *boxDescription);
        }
        boxOwner = nullptr;  // the box's own dialogs are neither moved nor described
        boxDescription = nullptr;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// The system's own MessageBox, as wide as its caption already. (wx would
// show a task dialog where common controls 6 are loaded, which Wine places
// at the owner's corner from the second box on.)
void ShowBox(wxWindow* owner, const wxString& text, const wxString& caption, BoxIcon icon,
             const wxString& description)
{
    const HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->GetHandle()) : nullptr;
    const UINT style = MB_OK | (icon == BoxIcon::Stop ? MB_ICONSTOP : 0) | (ownerWindow ? 0 : MB_TASKMODAL);
    boxOwner = ownerWindow;
    boxDescription = &description;
    const HHOOK hook = ::SetWindowsHookExW(WH_CBT, CentreBoxOnOwner, nullptr, ::GetCurrentThreadId());
    ::MessageBoxW(ownerWindow, text.wc_str(), caption.wc_str(), style);
    if (hook != nullptr) {
        ::UnhookWindowsHookEx(hook);
    }
    boxOwner = nullptr;
    boxDescription = nullptr;
}

namespace {

// The shell's taskbar object, made once on the UI thread (wx has initialised
// COM there); null where the shell has none.
ITaskbarList3* Taskbar()
{
    static ITaskbarList3* const taskbar = [] {
        ITaskbarList3* made = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                      reinterpret_cast<void**>(&made))) ||
            FAILED(made->HrInit())) {
            if (made != nullptr) {
                made->Release();
            }
            return static_cast<ITaskbarList3*>(nullptr);
        }
        return made;
    }();
    return taskbar;
}

}  // namespace

// ITaskbarList3 directly: the wxMSW build here has no wxTaskBarButton.
void ShowTaskbarProgress(wxWindow& window, std::size_t finished, std::size_t total)
{
    if (ITaskbarList3* taskbar = Taskbar()) {
        taskbar->SetProgressValue(static_cast<HWND>(window.GetHandle()), finished, total);
    }
}

void ClearTaskbarProgress(wxWindow& window)
{
    if (ITaskbarList3* taskbar = Taskbar()) {
        taskbar->SetProgressState(static_cast<HWND>(window.GetHandle()), TBPF_NOPROGRESS);
    }
}

}  // namespace mivo::app
