/*
 * Holds the storage page's values and moves them between the settings file and the engine.
 * Recycling and snapshot edits set m_changed and wait for SaveConfig, while ToggleDrive asks the
 * engine first and saves its one key at once. The full set of drives goes to the engine only with
 * the first ApplyConfig; later drive changes reach it through ToggleDrive.
 */
#include "StorageModel.h"

#include "PageValues.h"

using namespace page_values;

namespace {
constexpr int kRecordIdle = 0;  // neither recording nor armed

// Index 0 gives "C" and index 23 gives "Z".
wxString DriveKey(int index)
{
    return wxString(wxUniChar('C' + index));
}
}  // namespace

StorageModel::StorageModel(ConfigContext context, ConfigEngine& engine, DriveExists exists)
    : m_context(context), m_engine(engine)
{
    // An empty callback leaves all drives unavailable, and ToggleDrive then refuses them.
    for (int i = 0; i < 24; ++i)
        m_available[i] = exists && exists(static_cast<char>('C' + i));
}

template <class Walk>
void StorageModel::WalkFields(const Walk& field)
{
    for (int i = 0; i < 24; ++i)
        field("Disk_Selection", DriveKey(i), m_drives[i]);
    field("Clear_Disk", "DeleteFiles", m_deleteFiles);
    field("Clear_Disk", "DeleteByHour", m_deleteByHour);
    field("Snap_Files", "Path", m_snapshotPath);
}

bool StorageModel::Load(const wxString& path)
{
    return m_file.Load(path);
}

void StorageModel::LoadConfig()
{
    WalkFields(FieldReader(m_file));
}

void StorageModel::SetRecycling(int deleteFiles, bool byHour)
{
    m_deleteFiles = deleteFiles;
    m_deleteByHour = byHour;
    m_changed = true;
}

void StorageModel::SetSnapshotPath(const wxString& path)
{
    m_snapshotPath = path;
    m_changed = true;
}

void StorageModel::SaveConfig()
{
    if (!m_changed)
        return;
    WalkFields(FieldWriter(m_file));
    m_file.Save();
    ApplyConfig();
}

bool StorageModel::ApplyConfig()
{
    bool ok = true;
    if (m_firstApply) {
        m_firstApply = false;
        char letters[32];
        int enable[32];
        // The engine gets 32 entries starting at A, while the model starts at C, hence the shift
        // by 2: j = 2 is drive 0 (C) and j = 25 is drive 23 (Z). Other entries are sent as
        // disabled, as is a chosen drive that is not available.
        for (int j = 0; j < 32; ++j) {
            letters[j] = static_cast<char>('A' + j);
            const int i = j - 2;
            enable[j] = i >= 0 && i < 24 && m_drives[i] && m_available[i] ? 1 : 0;
        }
        ok = m_engine.EnableDrives(letters, enable, 32) != KVL_ERR_DRIVES;
    }
    // The engine's flag runs opposite to the setting: 0 for deleting by hour, 1 otherwise.
    m_engine.SetClearDisk(m_deleteFiles, m_deleteByHour ? 0 : 1);
    return ok;
}

StorageModel::DriveResult StorageModel::ToggleDrive(int index)
{
    if (index < 0 || index >= 24 || !m_available[index])
        return DriveResult::Unusable;
    for (int c = 0; c < m_context.channelCount; ++c) {
        // Starts as idle, so a channel counts as recording only if the engine reports another
        // status.
        int status = kRecordIdle;
        m_engine.GetRecordStatus(c, &status);
        if (status != kRecordIdle)
            return DriveResult::Recording;
    }
    const bool next = !m_drives[index];
    const char letter = static_cast<char>('C' + index);
    const int flag = next ? 1 : 0;
    // The engine decides before anything is stored. When it is busy, the model and the file keep
    // the old choice.
    if (m_engine.EnableDrives(&letter, &flag, 1) == KVL_ERR_DRIVES)
        return DriveResult::Busy;
    m_drives[index] = next;
    // Writes just this key, so pending recycling or snapshot edits are not saved along with it.
    Write(m_file, "Disk_Selection", DriveKey(index), next);
    m_file.Save();
    return DriveResult::Changed;
}
