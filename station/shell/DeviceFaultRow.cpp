#include "DeviceFaultRow.h"

#include <cstdio>

#include "EventLogStore.h"
#include "LogEventCode.h"

void BookDeviceFault(EventLogStore& log, const wxString& what)
{
    std::fprintf(stderr, "station: %s\n", static_cast<const char*>(what.utf8_str()));
    // A row the log cannot store is said on standard error by the log itself.
    log.WriteLog(log.GetCurrentUser(), LogDeviceFault, what);
}
