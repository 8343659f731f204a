#include "XmlSettingsFile.h"

#include <filesystem>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "DamagedFile.h"

namespace {

// A missing or damaged main file is the normal way into the ".bak" fallback, so the library's own
// complaints about it are silenced here; the result of Load tells the caller what happened.
std::unique_ptr<wxXmlDocument> ParseQuietly(const wxString& path)
{
    if (!wxFileExists(path))
        return nullptr;
    wxLogNull quiet;
    auto document = std::make_unique<wxXmlDocument>();
    if (!document->Load(path) || !document->GetRoot())
        return nullptr;
    return document;
}

}  // namespace

XmlSettingsFile::XmlSettingsFile() = default;
XmlSettingsFile::~XmlSettingsFile() = default;
XmlSettingsFile::XmlSettingsFile(XmlSettingsFile&&) noexcept = default;
XmlSettingsFile& XmlSettingsFile::operator=(XmlSettingsFile&&) noexcept = default;

bool XmlSettingsFile::Load(const wxString& path)
{
    m_path = path;
    // Forget any earlier document first: keeping it would let a later Save write another file's
    // content to this path.
    m_document.reset();
    m_root = nullptr;

    std::unique_ptr<wxXmlDocument> document = ParseQuietly(path);
    if (!document) {
        const wxString backup = BackupPath(path);
        document = ParseQuietly(backup);
        if (!document)
            return false;
        // A damaged main file is kept beside for a look, never overwritten.
        if (wxFileExists(path))
            SetDamagedFileAside(std::filesystem::path(path.utf8_string()));
        if (!wxCopyFile(backup, path, true))
            wxLogWarning("settings file %s could not be restored from its copy", path);
    }

    m_document = std::move(document);
    m_root = m_document->GetRoot();

    wxString valueNums;
    if (!m_root->GetAttribute("ValueNums", &valueNums))
        return false;
    long number = 0;
    if (valueNums.ToLong(&number, 10))
        m_valueNums = number;
    return true;
}

bool XmlSettingsFile::Save()
{
    if (!m_root)
        return false;

    const wxString backup = BackupPath(m_path);
    {
        wxLogNull quiet;
        if (!m_document->Save(backup, wxXML_NO_INDENTATION)) {
            wxRemoveFile(backup);
            wxLogWarning("settings file %s could not be saved (copy not written)", m_path);
            return false;
        }
        if (!m_document->Save(m_path, wxXML_NO_INDENTATION)) {
            wxLogWarning("settings file %s could not be saved; its copy %s is kept", m_path, backup);
            return false;
        }
    }
    wxRemoveFile(backup);
    return true;
}

wxXmlNode* XmlSettingsFile::FindSection(const wxString& section) const
{
    if (!m_root)
        return nullptr;
    for (wxXmlNode* child = m_root->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == section)
            return child;
    }
    return nullptr;
}

bool XmlSettingsFile::GetValue(const wxString& section, const wxString& key, wxString& value) const
{
    const wxXmlNode* node = FindSection(section);
    if (!node)
        return false;
    wxString found;
    if (!node->GetAttribute(key, &found))
        return false;
    value = found;
    return true;
}

bool XmlSettingsFile::SetValue(const wxString& section, const wxString& key, const wxString& value)
{
    wxXmlNode* node = FindSection(section);
    if (!node)
        return false;
    for (wxXmlAttribute* attribute = node->GetAttributes(); attribute; attribute = attribute->GetNext()) {
        if (attribute->GetName() == key) {
            attribute->SetValue(value);
            return true;
        }
    }
    return false;
}
