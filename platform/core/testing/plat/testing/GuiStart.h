#pragma once
// Starts the GUI library in a test process. Its messages go to standard error from the start: the
// library's default log keeps "cannot open the display" for a message box shown at cleanup, and
// with no display that box aborts the process that had only meant to skip its tests.
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

namespace plat::testing {

// A failed check of the GUI library fails the running test, with where and what. The library's
// own handling would show a window and wait for a click that never comes.
inline void FailTestOnGuiAssertion(const wxString& file, int line, const wxString& function,
                                   const wxString& condition, const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "GUI library check failed in " << function.utf8_string() << ": " << condition.utf8_string()
        << (message.empty() ? std::string() : " (" + message.utf8_string() + ")");
}

// False when the library cannot start, e.g. when no display is reachable. Call it once per process.
inline bool StartGuiLibrary(const char* programName)
{
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    name = programName;
    argv[0] = name.data();
    delete wxLog::SetActiveTarget(new wxLogStderr(stderr));
    wxSetAssertHandler(&FailTestOnGuiAssertion);
    wxApp::SetInstance(new wxApp);
    return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

}  // namespace plat::testing
