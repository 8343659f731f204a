/*
 * Runs the storage page: drive boxes, recycling settings and the snapshot folder, with
 * StorageModel holding the values. User changes go to the model as they happen, and FillControls
 * sets the controls from it when the page is initialised. The drive boxes are stricter: a click
 * only asks the model to toggle the drive, and the box then shows what the model reports. Saving
 * and applying are passed on to the model, and a failed apply brings up a message.
 */
#include "StorageBasePanel.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "MessageBox.h"
#include "WindowLayout.h"
#include "plat/fs/DriveMap.h"
#include "plat/mfc/FolderDialog.h"

namespace {

// Wide enough for the toolkit's check mark and "X:\"; the boxes stand 70 apart.
constexpr int kDriveBoxWidth = 55;

// Index 0 is C: and index 23, the last box, is Z:, so A: and B: have no box.
char DriveLetter(int index)
{
    return static_cast<char>('C' + index);
}

// Whole megabytes of 1024 * 1024 bytes, rounded down: 1,572,864 bytes show as 1 MB. The cast makes
// the argument match %llu whatever type uint64_t is.
wxString Megabytes(uint64_t bytes)
{
    return wxString::Format("%llu MB", static_cast<unsigned long long>(bytes / 1024 / 1024));
}

void ShowClearingDisk(wxWindow* parent)
{
    ShowMessage(_("Clearing disk now, please try again later!"), "Message", wxOK | wxICON_INFORMATION, parent);
}

}  // namespace

StorageBasePanel::StorageBasePanel(wxWindow* parent, ConfigDialogServices& services, StorageModel& model)
    : m_services(services), m_model(model)
{
    if (!LoadPanelLayout(this, parent, "ID_CONFIGDLG_STORAGEBASEPANEL", wxID_ANY, wxDefaultPosition,
                         wxSize(620, 562), wxTAB_TRAVERSAL))
        return;
    CreateControls();
    CreateDriveBoxes();
}

void StorageBasePanel::CreateControls()
{
    m_deleteFiles = XRCCTRL(*this, "ID_COMBOBOX_STORAGEBASEPANEL_DELETEORNOT", wxComboBox);
    m_deleteByHour = XRCCTRL(*this, "ID_CHECKBOX_STORAGEBASEPANEL_DELETEBY", wxCheckBox);
    m_snapshotPath = XRCCTRL(*this, "ID_TEXTCTRL_STORAGEBASEPANEL_SNAPFILESPATH", wxTextCtrl);
    m_diskName = XRCCTRL(*this, "ID_TEXTCTRL_STORAGEBASEPANEL_DISKNAME", wxTextCtrl);
    m_totalSpace = XRCCTRL(*this, "ID_TEXTCTRL_STORAGEBASEPANEL_TOTALSPACE", wxTextCtrl);
    m_freeSpace = XRCCTRL(*this, "ID_TEXTCTRL_STORAGEBASEPANEL_FREESPACE", wxTextCtrl);
    Bind(wxEVT_COMBOBOX, &StorageBasePanel::OnDeleteFilesChoice, this, XRCID("ID_COMBOBOX_STORAGEBASEPANEL_DELETEORNOT"));
    Bind(wxEVT_CHECKBOX, &StorageBasePanel::OnDeleteByHourCheck, this, XRCID("ID_CHECKBOX_STORAGEBASEPANEL_DELETEBY"));
    Bind(wxEVT_BUTTON, &StorageBasePanel::OnSnapshotPathClick, this, XRCID("ID_BUTTON_STORAGEBASEPANEL_SNAPFILESPATH"));
}

void StorageBasePanel::CreateDriveBoxes()
{
    for (int i = 0; i < 24; ++i) {
        // Five boxes to a row: i = 7 is J:, in column 7 % 5 = 2 and row 7 / 5 = 1, so at x = 30 +
        // 140 = 170 and y = 50 + 50 = 100.
        auto* box = new wxCheckBox(this, kFirstDriveId + i, wxString::Format("%c:\\", DriveLetter(i)),
                                   wxPoint(30 + 70 * (i % 5), 50 + 50 * (i / 5)), wxSize(kDriveBoxWidth, 25));
        // Whether the drive has a root was decided once, when the model was made.
        box->Enable(m_model.DriveAvailable(i));
        box->SetValue(m_model.Drive(i));
        // The index is captured by value, as the handler outlives this loop.
        box->Bind(wxEVT_ENTER_WINDOW, [this, i](wxMouseEvent& event) {
            OnDriveHover(i, true);
            event.Skip();
        });
        box->Bind(wxEVT_LEAVE_WINDOW, [this, i](wxMouseEvent& event) {
            OnDriveHover(i, false);
            event.Skip();
        });
        // The press never reaches the box: it changes only when the engine took the change.
        box->Bind(wxEVT_LEFT_DOWN, [this, i](wxMouseEvent&) { OnDriveClick(i); });
        // The second press of a quick pair arrives as a double click, not as another left-down;
        // without this handler it would reach the box itself.
        box->Bind(wxEVT_LEFT_DCLICK, [this, i](wxMouseEvent&) { OnDriveClick(i); });
        // The keyboard toggles the box natively: put it back and treat the key as a click.
        box->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent&) {
            // SetValue sends no checkbox event, so this does not call the handler again.
            m_driveBoxes[i]->SetValue(m_model.Drive(i));
            OnDriveClick(i);
        });
        m_driveBoxes[i] = box;
    }
}

void StorageBasePanel::LoadConfig()
{
    m_model.LoadConfig();
}

void StorageBasePanel::OnInitPage()
{
    FillControls();
    m_model.OnInitPage();
}

void StorageBasePanel::FillControls()
{
    for (int i = 0; i < 24; ++i)
        m_driveBoxes[i]->SetValue(m_model.Drive(i));
    const int deleteFiles = m_model.DeleteFiles();
    if (m_deleteFiles) {
        // A stored index the list does not hold shows no choice; the value itself is kept.
        const bool listed = deleteFiles >= 0 && static_cast<unsigned>(deleteFiles) < m_deleteFiles->GetCount();
        m_deleteFiles->SetSelection(listed ? deleteFiles : wxNOT_FOUND);
    }
    if (m_deleteByHour) {
        m_deleteByHour->SetValue(m_model.DeleteByHour());
        // Choice 0 greys out the by-hour option but leaves its check mark; OnDeleteFilesChoice
        // applies the same rule.
        m_deleteByHour->Enable(deleteFiles != 0);
    }
    // ChangeValue sends no text event, unlike SetValue.
    if (m_snapshotPath)
        m_snapshotPath->ChangeValue(m_model.SnapshotPath());
}

void StorageBasePanel::SaveConfig()
{
    m_model.SaveConfig();
}

void StorageBasePanel::ApplyConfig()
{
    if (!m_model.ApplyConfig())
        ShowClearingDisk(this);
}

// The box is set from the model after each outcome, so a refused change leaves it showing the old
// state.
void StorageBasePanel::OnDriveClick(int index)
{
    switch (m_model.ToggleDrive(index)) {
    case StorageModel::DriveResult::Changed:
        break;
    case StorageModel::DriveResult::Recording:
        ShowMessage(_("Some channels are recording now, please stop recording!"), "DVR", wxOK | wxICON_WARNING, this);
        break;
    case StorageModel::DriveResult::Busy:
        ShowClearingDisk(this);
        break;
    case StorageModel::DriveResult::Unusable:
        break;  // no root folder at start-up: the box is disabled and stays as it is
    }
    m_driveBoxes.at(index)->SetValue(m_model.Drive(index));
}

void StorageBasePanel::OnDriveHover(int index, bool entering)
{
    if (!m_diskName || !m_totalSpace || !m_freeSpace)
        return;
    if (!entering) {
        const wxString blank(' ', 13);
        m_diskName->ChangeValue(blank);
        m_totalSpace->ChangeValue(blank);
        m_freeSpace->ChangeValue(blank);
        return;
    }
    const char letter = DriveLetter(index);
    plat::fs::DriveSpace space;
    // When the query fails, default values replace whatever it left in the structure. The drive is
    // asked each time the mouse enters its box, so the figures are not kept from an earlier visit.
    if (!plat::fs::GetDriveSpace(letter, space))
        space = plat::fs::DriveSpace{};
    m_diskName->ChangeValue(wxString::Format("%c:", letter));
    m_totalSpace->ChangeValue(Megabytes(space.totalBytes));
    m_freeSpace->ChangeValue(Megabytes(space.freeBytes));
}

void StorageBasePanel::OnDeleteFilesChoice(wxCommandEvent& event)
{
    const int index = event.GetSelection();
    // The model takes both recycling values at once, so the one not being changed is read back
    // from it.
    m_model.SetRecycling(index, m_model.DeleteByHour());
    if (m_deleteByHour)
        m_deleteByHour->Enable(index != 0);
    event.Skip();
}

void StorageBasePanel::OnDeleteByHourCheck(wxCommandEvent& event)
{
    m_model.SetRecycling(m_model.DeleteFiles(), event.IsChecked());
    event.Skip();
}

// The model gets the text as the control holds it after the change, or the folder itself when the
// layout has no such control.
void StorageBasePanel::TakeSnapshotFolder(const wxString& folder)
{
    if (m_snapshotPath) {
        m_snapshotPath->ChangeValue(folder);
        m_model.SetSnapshotPath(m_snapshotPath->GetValue());
    } else {
        m_model.SetSnapshotPath(folder);
    }
}

void StorageBasePanel::OnSnapshotPathClick(wxCommandEvent& event)
{
    wxString folder;
    if (plat::mfc::ChooseFolder(this, "Select a directory", wxEmptyString, &folder))
        TakeSnapshotFolder(folder);
    event.Skip();
}
