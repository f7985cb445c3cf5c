// What the dialog needs of Windows beyond wxWidgets. A wxListBox is the
// system's list box control, created without WS_HSCROLL unless wxLB_HSCROLL
// is given: the template's list already has no horizontal scroll bar.
#include "NativePort.h"

#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/wupdlock.h>

namespace mivo::app {

void PrepareFileList(wxListBox&) {}

// Redrawing is off meanwhile (WM_SETREDRAW), so that the control does not
// update its scroll bar after every row added; wx reserves the rows' storage
// in one LB_INITSTORAGE first.
void ReplaceListItems(wxListBox& list, std::size_t count, const wxString* items)
{
    const wxWindowUpdateLocker noRedraw(&list);
    list.Set(static_cast<unsigned int>(count), items);
}

// A Windows message box is as wide as its caption already.
void ShowBoxWithWholeCaption(wxMessageDialogBase& box)
{
    box.ShowModal();
}

}  // namespace mivo::app
