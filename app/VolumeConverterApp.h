// The application object: runs the main dialog modally and ends with it.
#pragma once

#include <wx/app.h>

class CVolumeConverterApp : public wxApp {
public:
    // Loads the compiled-in resources. Does not run wxApp::OnInit(): every
    // argument is a file to list (wx's parser would take "-x.mid" for an
    // option).
    bool OnInit() override;

    // Shows the dialog modally, with the files given on the command line
    // listed as a drop of them would be, and ends the program with status 0 however
    // the dialog ended: the dialog's loop is the program's only one.
    int OnRun() override;

    // A file error that escaped a run is reported in the error box, and the
    // dialog goes on running. Anything else takes wx's default way.
    bool OnExceptionInMainLoop() override;
};
