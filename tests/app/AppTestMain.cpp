// The GUI tests' main: the real application object, started as wxEntry
// starts it but without its dialog, so that each test drives its own.
#include "VolumeConverterApp.h"

#include "platform/Runtime.h"

#include <gtest/gtest.h>
#include <wx/init.h>

namespace {

// Debian's wx has assertions on; by default one would pop up a modal box
// and hang the run. Each one fails the test instead.
void FailTestOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                      const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << function.utf8_str() << ": " << condition.utf8_str() << " " << message.utf8_str();
}

}  // namespace

int main(int argc, char** argv)
{
    mivo::platform::InitialiseRuntime();
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new CVolumeConverterApp);
    if (!wxEntryStart(argc, argv)) {
        std::fputs("cannot start wxWidgets (is DISPLAY set?)\n", stderr);
        return 1;
    }
    wxSetAssertHandler(FailTestOnAssert);
    if (!wxTheApp->CallOnInit()) {
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
