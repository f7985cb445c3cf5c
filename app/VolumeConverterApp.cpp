#include "VolumeConverterApp.h"

#include "MessageBoxes.h"
#include "Resources.h"
#include "VolumeConverterDlg.h"

#include "platform/File.h"

bool CVolumeConverterApp::OnInit()
{
    mivo::app::LoadResources();
    return true;
}

int CVolumeConverterApp::OnRun()
{
    CVolumeConverterDlg dialog(nullptr);
    SetTopWindow(&dialog);
    dialog.ShowModal();
    return 0;
}

bool CVolumeConverterApp::OnExceptionInMainLoop()
{
    try {
        throw;
    } catch (const mivo::platform::FileException& failure) {
        mivo::app::ShowFileErrorBox(GetTopWindow(), failure.what());
        return true;
    } catch (...) {
        return wxApp::OnExceptionInMainLoop();
    }
}
