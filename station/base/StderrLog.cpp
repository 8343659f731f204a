#include "StderrLog.h"

#include <cstdio>

#include <wx/log.h>

void InstallStderrLog()
{
    delete wxLog::SetActiveTarget(new wxLogStderr(stderr));
    // The toolkit's own debugging notes mean nothing to an operator.
    wxLog::SetLogLevel(wxLOG_Info);
}
