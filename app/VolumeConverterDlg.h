// The main dialog: the list of dropped files and the buttons "変換" and
// "終了", laid out by the compiled-in template IDD_MAIN_DIALOG.
#pragma once

#include <wx/dialog.h>
#include <wx/iconbndl.h>

class wxListBox;

class CVolumeConverterDlg : public wxDialog {
public:
    explicit CVolumeConverterDlg(wxWindow* parent);

    // The list box IDC_FILE_LIST.
    [[nodiscard]] wxListBox* FileList() const { return fileList_; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnBnClickedConvert(wxCommandEvent& event);
    void OnBnClickedExit(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxListBox* fileList_ = nullptr;
    wxIconBundle icons_;

    wxDECLARE_EVENT_TABLE();
};
