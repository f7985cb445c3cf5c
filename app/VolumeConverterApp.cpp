/*
 * Start-up fixes the language, then the resources and their font; the run step builds the main
 * dialog from them, and exceptions escaping handlers or background work end in the last method.
 */
#include "VolumeConverterApp.h"

#include "MessageBoxes.h"
#include "NativePort.h"
#include "Resources.h"
#include "Translations.h"
#include "VolumeConverterDlg.h"

#include "platform/File.h"
#include "platform/Runtime.h"

#include <vector>

bool CVolumeConverterApp::OnInit()
{
    mivo::app::MarkProgramRunning();
    const mivo::Language language = mivo::platform::UserInterfaceLanguage();
    mivo::app::UseLanguage(language);
    mivo::app::LoadResources();
    if (language == mivo::Language::English && mivo::app::kSystemFaceForEnglish) {
        // Changes the layout itself, so it must precede the dialog's construction in OnRun.
        mivo::app::UseSystemFaceInLayout(mivo::app::kMainDialogName, mivo::app::SystemMessageFace());
    }
    return true;
}

int CVolumeConverterApp::OnRun()
{
    // On Windows also the files dropped on the executable's icon, sent to it
    // ("送る") or opened with it: the shell passes them as arguments.
    std::vector<wxString> files;
    // Starts at 1 because argv[0] is the program; without arguments the list stays empty.
    for (int i = 1; i < argc; ++i) {
        files.push_back(argv[i]);
    }
    CVolumeConverterDlg dialog(nullptr, std::move(files));
    SetTopWindow(&dialog);
    dialog.ShowModal();
    return 0;
}

bool CVolumeConverterApp::OnExceptionInMainLoop()
{
    try {
        // Rethrows the exception in flight to sort it by type, so callers must be inside a catch
        // block, as ReportOnUiThread is.
        throw;
    } catch (const mivo::platform::FileException& failure) {
        mivo::app::ShowFileErrorBox(GetTopWindow(), failure.what());
        return true;
    } catch (...) {
        return wxApp::OnExceptionInMainLoop();
    }
}
