#pragma once

#include <wx/string.h>

#include "RgbColour.h"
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

// A colour as "%d,%d,%d"; a part that is missing or negative keeps its value, others are kept
// in 0..255.
void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, RgbColour& value);
void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, const RgbColour& value);

// A page lists its values once, as a function that hands each (section, key, value) in the
// file's order to a walker; loading walks the list with a FieldReader, saving with a
// FieldWriter, which only reads the values (so the list may run over a const record). Values
// of other types are read and written by overloads of Read and Write declared beside their type.
class FieldReader {
public:
    explicit FieldReader(const XmlSettingsFile& file) : m_file(file) {}
    template <class Value>
    void operator()(const wxString& section, const wxString& key, Value& value) const
    {
        Read(m_file, section, key, value);
    }

private:
    const XmlSettingsFile& m_file;
};

class FieldWriter {
public:
    explicit FieldWriter(XmlSettingsFile& file) : m_file(file) {}
    template <class Value>
    void operator()(const wxString& section, const wxString& key, const Value& value) const
    {
        Write(m_file, section, key, value);
    }

private:
    XmlSettingsFile& m_file;
};

// "Camera%d" with the 1-based camera of a 0-based channel.
wxString CameraSection(int channel);

// Keeps a secrets file readable by the station account only, also after a save through ".bak".
void RestrictToOwner(const wxString& path);

}  // namespace page_values
