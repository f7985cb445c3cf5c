#include "Resources.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/xrc/xh_bttn.h>
#include <wx/xrc/xh_dlg.h>
#include <wx/xrc/xh_listb.h>
#include <wx/xrc/xh_sttxt.h>
#include <wx/xrc/xmlres.h>

#include <span>

// Generated at build time from the files in res/.
void InitMainDialogResource();
#include "MainFrameIcon16.inc"
#include "MainFrameIcon32.inc"
#include "MainFrameIcon48.inc"

namespace mivo::app {

namespace {

void BindControlNames()
{
    wxXmlResource::GetXRCID("IDC_FILE_LIST", IDC_FILE_LIST);
    wxXmlResource::GetXRCID("IDC_CONVERT", IDC_CONVERT);
    wxXmlResource::GetXRCID("IDC_EXIT", IDC_EXIT);
}

wxIcon IconFromPng(std::span<const unsigned char> png)
{
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap::NewFromPNGData(png.data(), png.size()));
    return icon;
}

}  // namespace

void LoadResources()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxXmlResource& resources = *wxXmlResource::Get();
    resources.AddHandler(new wxDialogXmlHandler);
    resources.AddHandler(new wxListBoxXmlHandler);
    resources.AddHandler(new wxButtonXmlHandler);
    resources.AddHandler(new wxStaticTextXmlHandler);
    BindControlNames();
    InitMainDialogResource();
}

wxIconBundle MainFrameIcons()
{
    wxIconBundle icons;
    icons.AddIcon(IconFromPng(kMainFrameIcon16));
    icons.AddIcon(IconFromPng(kMainFrameIcon32));
    icons.AddIcon(IconFromPng(kMainFrameIcon48));
    return icons;
}

}  // namespace mivo::app
