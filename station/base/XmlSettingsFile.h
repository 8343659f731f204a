#pragma once

#include <functional>
#include <memory>

#include <wx/string.h>

class wxXmlDocument;
class wxXmlNode;

// One settings file of the station: a root element carrying "ValueNums" whose direct children are
// sections and whose attributes are the keys. Values are read and replaced as text; nothing is ever
// created, so every settings file ships complete. Saving goes through "<path>.bak" so that an
// interrupted save always leaves one readable copy behind; after a successful save that copy
// stays as "<path>.last-good", the last good state, for start-up to restore a damaged file from.
class XmlSettingsFile {
public:
    XmlSettingsFile();
    ~XmlSettingsFile();
    XmlSettingsFile(const XmlSettingsFile&) = delete;
    XmlSettingsFile& operator=(const XmlSettingsFile&) = delete;
    XmlSettingsFile(XmlSettingsFile&&) noexcept;
    XmlSettingsFile& operator=(XmlSettingsFile&&) noexcept;

    // Parses path, falling back to "<path>.bak" (which is then copied over path). True when a
    // document was parsed and its root carries "ValueNums"; a root without it still leaves the
    // document loaded and usable.
    bool Load(const wxString& path);

    // Writes "<path>.bak", then path, then keeps the copy as "<path>.last-good" (so no ".bak"
    // stays). False when nothing is loaded or a write failed; a failed main write keeps the copy
    // for the next Load. The copies are readable by their owner only.
    bool Save();

    // The first section of that exact name decides; value is untouched when the result is false.
    bool GetValue(const wxString& section, const wxString& key, wxString& value) const;

    // Replaces an existing attribute only; the change lives in memory until Save.
    bool SetValue(const wxString& section, const wxString& key, const wxString& value);

    const wxString& GetPath() const { return m_path; }
    long GetValueNums() const { return m_valueNums; }
    bool IsLoaded() const { return m_root != nullptr; }

    // Told of each save that failed: the file and what failed, with the system's reason. The
    // program books it where the operator sees it; without one, the failure is a logged warning.
    // Set it from the thread that saves, while no save runs.
    using SaveFailureReporter = std::function<void(const wxString& path, const wxString& failure)>;
    static void SetSaveFailureReporter(SaveFailureReporter reporter);

    static wxString BackupPath(const wxString& path) { return path + ".bak"; }
    static wxString LastGoodPath(const wxString& path) { return path + ".last-good"; }

private:
    wxXmlNode* FindSection(const wxString& section) const;

    wxString m_path;
    std::unique_ptr<wxXmlDocument> m_document;
    wxXmlNode* m_root = nullptr;  // owned by m_document
    long m_valueNums = 0;
};
