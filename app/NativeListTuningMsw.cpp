// The file list box on Windows, where a wxListBox is the system's list box
// control, created without WS_HSCROLL unless wxLB_HSCROLL is given: the
// template's list already has no horizontal scroll bar.
#include "NativeListTuning.h"

#include <wx/listbox.h>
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

}  // namespace mivo::app
