#pragma once
// Starts the GUI library in a test process. Its messages go to standard error from the start: the
// library's default log keeps "cannot open the display" for a message box shown at cleanup, and
// with no display that box aborts the process that had only meant to skip its tests.
#include <string>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace plat::testing {

// False when the library cannot start, e.g. when no display is reachable. Call it once per process.
inline bool StartGuiLibrary(const char* programName)
{
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    name = programName;
    argv[0] = name.data();
    delete wxLog::SetActiveTarget(new wxLogStderr(stderr));
    wxApp::SetInstance(new wxApp);
    return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

}  // namespace plat::testing
