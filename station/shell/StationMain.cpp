// The station program's entry point.
#include "StationApp.h"

wxIMPLEMENT_APP(VORIMApp);
