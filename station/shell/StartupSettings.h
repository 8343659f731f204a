#pragma once

#include <wx/string.h>

// After the display failed to start: the first-run dialog shows at the next start.
bool RequestFirstRunDialog(const wxString& sysBasePath = "config/SysBase.xml");
