// The application object: runs the main dialog modally and ends with it.
#pragma once

#include <wx/app.h>

class CVolumeConverterApp : public wxApp {
public:
    // Loads the compiled-in resources. Does not run wxApp::OnInit(): the
    // program has no command line, and wx's parser would refuse arguments.
    bool OnInit() override;

    // Shows the dialog modally, and ends the program with status 0 however
    // the dialog ended: the dialog's loop is the program's only one.
    int OnRun() override;

    // A file error that escaped a run is reported in the error box, and the
    // dialog goes on running. Anything else takes wx's default way.
    bool OnExceptionInMainLoop() override;
};
