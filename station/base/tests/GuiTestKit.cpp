#include "GuiTestKit.h"

#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/xrc/xmlres.h>

bool StartTestGui(const char* programName, const char* resourceFile)
{
    static std::string name;
    static const bool started = [&] {
        if (!std::getenv("DISPLAY"))
            return false;
        name = programName;
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char* argv[] = {name.data(), nullptr};
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    static const bool loaded = [&] {
        if (!started || !resourceFile)
            return started;
        wxXmlResource::Get()->InitAllHandlers();
        return wxXmlResource::Get()->Load(wxString::FromUTF8(resourceFile));
    }();
    return started && loaded;
}
