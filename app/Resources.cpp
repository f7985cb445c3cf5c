/*
 * Registers the handlers and layouts that windows are built from, and gives access to parts of
 * that data. LoadResources() has to run first, because the layout functions look up nodes in the
 * global wxXmlResource that it fills, and the icons are decoded with the PNG handler it adds. A
 * change of a layout's face edits the shared node tree, so it reaches only windows made
 * afterwards.
 */
#include "Resources.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/xrc/xh_bttn.h>
#include <wx/xrc/xh_dlg.h>
#include <wx/xrc/xh_gauge.h>
#include <wx/xrc/xh_listb.h>
#include <wx/xrc/xh_sttxt.h>
#include <wx/crt.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <span>

// Generated at build time from the files in res/.
void InitMainDialogResource();
#include "MainFrameIcon16.inc"
#include "MainFrameIcon32.inc"
#include "MainFrameIcon48.inc"

namespace mivo::app {

namespace {

// GetXRCID takes its second argument as the number for a name it has not met before; a name
// already looked up would keep the number it got then.
void BindControlNames()
{
    wxXmlResource::GetXRCID("IDC_FILE_LIST", IDC_FILE_LIST);
    wxXmlResource::GetXRCID("IDC_CONVERT", IDC_CONVERT);
    wxXmlResource::GetXRCID("IDC_EXIT", IDC_EXIT);
    wxXmlResource::GetXRCID("IDC_DROP_LABEL", IDC_DROP_LABEL);
    wxXmlResource::GetXRCID("IDC_PROGRESS_FILE", IDC_PROGRESS_FILE);
    wxXmlResource::GetXRCID("IDC_PROGRESS_BAR", IDC_PROGRESS_BAR);
    wxXmlResource::GetXRCID("IDC_PROGRESS_COUNT", IDC_PROGRESS_COUNT);
    wxXmlResource::GetXRCID("IDC_STOP", IDC_STOP);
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
    // The resource object takes ownership of the handlers. A control class in a layout needs its
    // handler here, or it cannot be created.
    resources.AddHandler(new wxDialogXmlHandler);
    resources.AddHandler(new wxListBoxXmlHandler);
    resources.AddHandler(new wxButtonXmlHandler);
    resources.AddHandler(new wxGaugeXmlHandler);
    resources.AddHandler(new wxStaticTextXmlHandler);
    BindControlNames();
    InitMainDialogResource();
}

wxSize TemplateSizeInDialogUnits(const char* layoutName)
{
    const wxXmlNode* layout = wxXmlResource::Get()->GetResourceNode(layoutName);
    wxCHECK_MSG(layout != nullptr, wxDefaultSize, "no such layout");
    for (const wxXmlNode* child = layout->GetChildren(); child != nullptr; child = child->GetNext()) {
        int width = 0;
        int height = 0;
        // Two converted numbers are required: "200,150d" gives 200 and 150. Only direct children
        // are examined, so the sizes of nested controls are passed over.
        if (child->GetName() == "size" && wxSscanf(child->GetNodeContent(), "%d,%dd", &width, &height) == 2) {
            return {width, height};
        }
    }
    wxFAIL_MSG("the layout gives no size");
    return wxDefaultSize;
}

void UseSystemFaceInLayout(const char* layoutName, const wxString& face)
{
    // The resource owns its layouts; this is the one change made to one,
    // before any window is made from it.
    auto* layout = const_cast<wxXmlNode*>(wxXmlResource::Get()->GetResourceNode(layoutName));
    wxCHECK_RET(layout != nullptr, "no such layout");
    for (wxXmlNode* child = layout->GetChildren(); child != nullptr; child = child->GetNext()) {
        if (child->GetName() != "font") {
            continue;
        }
        for (wxXmlNode* property = child->GetChildren(); property != nullptr; property = property->GetNext()) {
            // The face name is held in a text node under the element, so an empty element has
            // nothing to overwrite and is skipped.
            if (property->GetName() == "face" && property->GetChildren() != nullptr) {
                property->GetChildren()->SetContent(face);
                return;
            }
        }
    }
    wxFAIL_MSG("the layout names no face");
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
