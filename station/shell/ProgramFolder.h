#pragma once

#include <wx/string.h>

// The folder of the running program file; the station's outside programs lie beside it.
wxString ProgramFolder();

// The full path of a program beside the station; programs are never looked up by bare name.
wxString ProgramBeside(const wxString& name);
