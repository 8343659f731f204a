#pragma once

#include <array>
#include <functional>

#include <wx/string.h>

#include "ConfigEngine.h"
#include "StationGlobals.h"
#include "XmlSettingsFile.h"

// The storage page's settings ("config/StorageBase.xml"): record drives C to Z, recycling and
// the snapshot folder. A drive choice takes effect in the engine and is saved at once.
class StorageModel {
public:
    enum class DriveResult { Changed, Recording, Busy, Unusable };
    // Whether a drive letter has a root folder now (decided once, at construction of the page).
    using DriveExists = std::function<bool(char letter)>;

    StorageModel(ConfigContext context, ConfigEngine& engine, DriveExists exists);

    bool Load(const wxString& path);
    void LoadConfig();
    void OnInitPage() { m_changed = false; }
    void SaveConfig();
    // False when the engine answered that it is clearing a disk ("Clearing disk now...").
    bool ApplyConfig();
    DriveResult ToggleDrive(int index);  // index 0 is C:

    bool Drive(int index) const { return m_drives.at(index); }
    bool DriveAvailable(int index) const { return m_available.at(index); }
    int DeleteFiles() const { return m_deleteFiles; }
    bool DeleteByHour() const { return m_deleteByHour; }
    void SetRecycling(int deleteFiles, bool byHour);
    void SetSnapshotPath(const wxString& path);
    // An empty folder means the working folder, never the file-system root.
    wxString SnapshotPath() const { return m_snapshotPath.empty() ? wxString(".") : m_snapshotPath; }
    bool Changed() const { return m_changed; }

private:
    // The page's values in the file's order, handed to a FieldReader or a FieldWriter.
    template <class Walk>
    void WalkFields(const Walk& field);

    ConfigContext m_context;
    ConfigEngine& m_engine;
    XmlSettingsFile m_file;
    std::array<bool, 24> m_drives{};
    std::array<bool, 24> m_available{};
    int m_deleteFiles = 1;
    bool m_deleteByHour = false;
    wxString m_snapshotPath;
    bool m_firstApply = true;
    bool m_changed = false;
};
