/*
 * Starts the GUI library and loads the layout resource at most once per process. Both results are
 * kept in function statics, so only the first call's arguments count.
 */
#include "GuiTestKit.h"

#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/xrc/xmlres.h>
#include "plat/testing/GuiStart.h"

bool StartTestGui(const char* programName, const char* resourceFile)
{
    static const bool started = std::getenv("DISPLAY") && plat::testing::StartGuiLibrary(programName);
    static const bool loaded = [&] {
        if (!started || !resourceFile)
            return started;
        wxXmlResource::Get()->InitAllHandlers();
        return wxXmlResource::Get()->Load(wxString::FromUTF8(resourceFile));
    }();
    return started && loaded;
}
