#include "XmlSettingsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/mstream.h>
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

// Writes the whole text and flushes it to the disk before the next step of a save relies on it.
// A file created here is its owner's only (settings files may hold sealed passwords); an
// existing one keeps its mode.
// On failure `error` holds the reason's errno.
bool WriteDurably(const wxString& path, const std::string& text, int& error)
{
    const int fd = ::open(path.utf8_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (!ok)
            error = written < 0 ? errno : ENOSPC;
        if (ok) {
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok;
}

XmlSettingsFile::SaveFailureReporter& SaveFailureReporterSlot()
{
    static XmlSettingsFile::SaveFailureReporter reporter;
    return reporter;
}

void ReportSaveFailure(const wxString& path, const wxString& failure)
{
    if (const auto& reporter = SaveFailureReporterSlot())
        reporter(path, failure);
    else
        wxLogWarning("settings file %s could not be saved: %s", path, failure);
}

wxString CannotWrite(const wxString& file, int error)
{
    return wxString::Format("cannot write %s: %s", file, wxString::FromUTF8(std::strerror(error ? error : EIO)));
}

}  // namespace

void XmlSettingsFile::SetSaveFailureReporter(SaveFailureReporter reporter)
{
    SaveFailureReporterSlot() = std::move(reporter);
}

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

    wxMemoryOutputStream stream;
    std::string text;
    const wxString backup = BackupPath(m_path);
    wxString failure;
    {
        wxLogNull quiet;
        int error = 0;
        if (m_document->Save(stream, wxXML_NO_INDENTATION)) {
            text.resize(static_cast<std::size_t>(stream.GetLength()));
            stream.CopyTo(text.data(), text.size());
        }
        if (text.empty()) {
            failure = "the settings could not be put into words";
        } else if (!WriteDurably(backup, text, error)) {
            failure = CannotWrite(backup, error) + "; the file is as before";
            if (wxFileExists(backup))
                wxRemoveFile(backup);
        } else if (!WriteDurably(m_path, text, error)) {
            failure = CannotWrite(m_path, error) + "; its copy " + backup + " holds the new settings";
        }
    }
    if (!failure.empty()) {
        ReportSaveFailure(m_path, failure);
        return false;
    }
    // The copy now holds what the file holds: it stays as the last good state, which start-up
    // restores when the file is later found damaged.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(backup.utf8_string()),
                            std::filesystem::path(LastGoodPath(m_path).utf8_string()), error);
    if (error) {
        wxRemoveFile(backup);
        wxLogWarning("settings file %s was saved, but its last good copy %s could not be kept: %s", m_path,
                     LastGoodPath(m_path), wxString::FromUTF8(error.message()));
    }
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
