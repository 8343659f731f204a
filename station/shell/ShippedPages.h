#pragma once

#include <wx/string.h>

#include "StationPages.h"

// Pages that read their shipped settings files once, for the parts of the station that need
// page values before the configuration dialog exists. They apply nothing to the engine: the
// cameras run with the engine's defaults. configFolder holds the settings files.
StationPages LoadShippedPages(const wxString& configFolder = "config");
