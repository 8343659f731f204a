#pragma once

#include <array>

#include <wx/panel.h>

#include "ConfigPageWindow.h"
#include "StorageModel.h"

class wxCheckBox;
class wxComboBox;
class wxTextCtrl;

// The "Storage" side page: one box per drive letter C to Z, the recycling of old recordings and
// the snapshot folder. A drive box acts at the click: the engine takes the drive and the file is
// saved at once, outside the dialog's OK and Cancel. Recycling and the folder wait for SaveConfig.
class StorageBasePanel : public wxPanel, public ConfigPageWindow {
public:
    static constexpr int kFirstDriveId = 21409;

    StorageBasePanel(wxWindow* parent, ConfigDialogServices& services, StorageModel& model);

    wxWindow* Window() override { return this; }
    void LoadConfig() override;
    void OnInitPage() override;
    void SaveConfig() override;
    // Hands drives (first time only) and recycling to the engine; tells the operator when the
    // engine is clearing a disk. The main window calls this once at start-up.
    void ApplyConfig();

    wxCheckBox* DriveBox(int index) const { return m_driveBoxes.at(index); }
    // A press on drive box index (0 is C:), as the mouse or the keyboard gives it.
    void OnDriveClick(int index);
    // The mouse resting on drive box index, or leaving it.
    void OnDriveHover(int index, bool entering);
    // The snapshot folder chosen in the folder chooser.
    void TakeSnapshotFolder(const wxString& folder);

private:
    void CreateControls();
    void CreateDriveBoxes();
    void FillControls();
    void OnDeleteFilesChoice(wxCommandEvent& event);
    void OnDeleteByHourCheck(wxCommandEvent& event);
    void OnSnapshotPathClick(wxCommandEvent& event);

    ConfigDialogServices& m_services;
    StorageModel& m_model;
    std::array<wxCheckBox*, 24> m_driveBoxes{};
    wxComboBox* m_deleteFiles = nullptr;
    wxCheckBox* m_deleteByHour = nullptr;
    wxTextCtrl* m_snapshotPath = nullptr;
    wxTextCtrl* m_diskName = nullptr;
    wxTextCtrl* m_totalSpace = nullptr;
    wxTextCtrl* m_freeSpace = nullptr;
};
