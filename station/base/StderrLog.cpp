#include "StderrLog.h"

#include <cstdio>

#include <wx/log.h>

void InstallStderrLog()
{
    delete wxLog::SetActiveTarget(new wxLogStderr(stderr));
}
