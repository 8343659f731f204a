#pragma once

#include <wx/string.h>

#include "XmlSettingsFile.h"

// Reading and writing page values the way every page does: numbers as "%d", flags as 0 or 1
// (any nonzero number reads as set). A missing key leaves the value as it was, since the pages
// have no built-in defaults and their files ship complete.
namespace page_values {

void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, int& value);
void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, bool& value);
void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, wxString& value);

void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, int value);
void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, bool value);
void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, const wxString& value);

// "Camera%d" with the 1-based camera of a 0-based channel.
wxString CameraSection(int channel);

// Keeps a secrets file readable by the station account only, also after a save through ".bak".
void RestrictToOwner(const wxString& path);

}  // namespace page_values
