/*
 * Edits and calls the presets of one speed dome and moves the camera by hand. The model holds the
 * presets, and the list is a view rebuilt from it each time the dialog is initialised. The modify,
 * delete and call actions read the selected row back through GetSelectedPreset, pass the change to
 * the model and, for the first two, touch the row only when the model reports success. Rows
 * starting with "*" come from the protocol's own table and can be called but not changed. All work
 * applies to m_camera, so that must be set before the dialog is shown.
 */
#include "SetSDDlg.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/xrc/xmlres.h>

#include "DeviceWindows.h"
#include "MessageBox.h"
#include "PspDlg.h"
#include "PtzSettingsModel.h"

namespace {
// Values are column positions, so they must follow the order of the columns inserted in ResetList.
enum Column { kIndex, kMemo, kTour, kStay };
}  // namespace

SetSDDlg::SetSDDlg(wxWindow* parent, PtzSettingsModel& model, wxWindowID id, const wxString& title,
                   const wxSize& size, long style)
    : m_model(model) {
    if (!LoadDialogLayout(this, parent, "ID_SETSDDLG", id, title, wxDefaultPosition, size, style)) return;
    m_list = XRCCTRL(*this, "ID_LISTCTRL_SETSDDLG_PSP", wxListCtrl);
    m_tour = XRCCTRL(*this, "ID_CHECKBOX_SETSDDLG_TOUR", wxCheckBox);
    // The edit dialog is a child of this window, which destroys it. One instance is reused, so
    // Prepare must refill it before each showing.
    m_pspDlg = new PspDlg(this);
    ResetList();

    Bind(wxEVT_INIT_DIALOG, &SetSDDlg::OnInitDialogEvent, this);
    // Binds a button name to a member function without arguments; the handler runs the action
    // first and then lets the event travel on.
    auto button = [this](const char* name, void (SetSDDlg::*action)()) {
        Bind(wxEVT_BUTTON, [this, action](wxCommandEvent& e) {
            (this->*action)();
            e.Skip();
        }, XRCID(name));
    };
    button("ID_BUTTON_SETSDDLG_SETPSP", &SetSDDlg::OnSetPreset);
    button("ID_BUTTON_SETSDDLG_MODIFYPSP", &SetSDDlg::OnModifyPreset);
    button("ID_BUTTON_SETSDDLG_DELETEPSP", &SetSDDlg::OnDeletePreset);
    button("ID_BUTTON_SETSDDLG_CALLPSP", &SetSDDlg::OnCallPreset);
    button("ID_BUTTON_SETSDDLG_MENU", &SetSDDlg::OnMenu);
    // Close ends the dialog; Esc presses it, so the kiosk (no window manager) can always leave.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // EndModal is valid only during a modal run, so a dialog shown without one is hidden
        // instead.
        if (IsModal()) EndModal(wxID_CANCEL);
        else Hide();
    }, XRCID("ID_BUTTON_SETSDDLG_CLOSE"));
    SetEscapeId(XRCID("ID_BUTTON_SETSDDLG_CLOSE"));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        OnTour(e.IsChecked());
        e.Skip();
    }, XRCID("ID_CHECKBOX_SETSDDLG_TOUR"));

    // Auto is a held button in this dialog, while on the pad it is a switch that stays on after a
    // click.
    struct Hold { const char* name; int press, release; };
    const Hold holds[] = {
        {"ID_BUTTON_SETSDDLG_UP", Up, UpStop},
        {"ID_BUTTON_SETSDDLG_DOWN", Down, DownStop},
        {"ID_BUTTON_SETSDDLG_LEFT", Left, LeftStop},
        {"ID_BUTTON_SETSDDLG_RIGHT", Right, RightStop},
        {"ID_BUTTON_SETSDDLG_ZOOMIN", ZoomIn, ZoomInStop},
        {"ID_BUTTON_SETSDDLG_ZOOMOUT", ZoomOut, ZoomOutStop},
        {"ID_BUTTON_SETSDDLG_FOCUSIN", FocusIn, FocusInStop},
        {"ID_BUTTON_SETSDDLG_FOCUSOUT", FocusOut, FocusOutStop},
        {"ID_BUTTON_SETSDDLG_IRISIN", LensIn, LensInStop},
        {"ID_BUTTON_SETSDDLG_IRISOUT", LensOut, LensOutStop},
        {"ID_BUTTON_SETSDDLG_AUTO", Auto, AutoStop},
    };
    for (const Hold& h : holds)
        m_holdButtons.Bind(FindWindow(XRCID(h.name)), h.press, h.release);
}

void SetSDDlg::EndModal(int retCode) {
    // Closed mid-press: the release would never come.
    m_holdButtons.ReleaseHeld();
    wxDialog::EndModal(retCode);
}

int SetSDDlg::RunModal() { return runModal ? runModal(*this) : ShowModal(); }

void SetSDDlg::LoadPresets() { m_model.LoadPresets(); }

void SetSDDlg::OnInitDialogEvent(wxInitDialogEvent& event) {
    FillList();
    // Skipping lets the default handler run as well, which transfers validator data to the
    // controls.
    event.Skip();
}

void SetSDDlg::ResetList() {
    if (!m_list) return;
    // ClearAll removes the columns along with the rows, so the columns have to be inserted again
    // each time.
    m_list->ClearAll();
    m_list->InsertColumn(kIndex, _("Index"), wxLIST_FORMAT_LEFT, 50);
    m_list->InsertColumn(kMemo, _("Memo"), wxLIST_FORMAT_LEFT, 200);
    m_list->InsertColumn(kTour, _("Tour"), wxLIST_FORMAT_LEFT, 50);
    m_list->InsertColumn(kStay, _("Stay Time"), wxLIST_FORMAT_LEFT, 100);
}

void SetSDDlg::FillList() {
    LoadPresets();
    // Setting the box from code sends no checkbox event, so OnTour does not run and filling the
    // list never writes the tour state back to the model.
    if (m_tour) m_tour->SetValue(m_model.TourOn(m_camera));
    // Every camera starts from the four columns and no rows: a camera without a protocol lists
    // nothing (not the rows of the camera shown before), and a preset stored for it still gets
    // a row with all its columns.
    ResetList();
    const PtzProtocol* protocol = m_model.AppliedProtocol(m_camera);
    if (!protocol || !m_list) return;
    // Limited by both the protocol's own count and the table size, so a count that is too large
    // cannot read past the array.
    for (int i = 0; i < protocol->specialCount && i < kPtzMaxSpecialPresets; ++i) {
        // Each row goes in at the top and pushes the earlier ones down, so the list ends up in
        // reverse order. Special presets 40 and 41 with regular presets 1 and 5 show as 5, 1, *41,
        // *40. The star is also what GetSelectedPreset uses to tell the two kinds apart.
        long row = m_list->InsertItem(0, wxString::Format("*%d", protocol->special[i].number));
        m_list->SetItem(row, kMemo, wxString::FromUTF8(protocol->special[i].name));
    }
    // Regular presets are numbered 1 to 32, the same range that the set, modify and delete actions
    // check.
    for (int n = 1; n <= 32; ++n)
        if (m_model.Preset(m_camera, n).inUse) InsertPresetRow(n);
}

void SetSDDlg::InsertPresetRow(int number) {
    if (!m_list) return;
    long row = m_list->InsertItem(0, wxString::Format("%d", number));
    WriteRow(row, number);
}

void SetSDDlg::WriteRow(long row, int number) {
    // Values are read back from the model, so the row shows what was stored, not what was typed.
    PresetEntry e = m_model.Preset(m_camera, number);
    m_list->SetItem(row, kIndex, wxString::Format("%d", number));
    m_list->SetItem(row, kMemo, wxString::FromUTF8(e.memo));
    m_list->SetItem(row, kTour, e.inTour ? _("Yes") : _("No"));
    m_list->SetItem(row, kStay, e.inTour ? wxString::Format("%d", e.stayTime) : wxString());
}

// Callers must test row before using the other fields. When nothing is selected the user has
// already been told here, so they can return silently.
SetSDDlg::SelectedPreset SetSDDlg::GetSelectedPreset() {
    SelectedPreset s;
    long row = m_list ? m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    if (row < 0) {
        ShowMessage(_("Please select a Preset Pos!"), "Message", wxOK | wxICON_INFORMATION, this);
        return s;
    }
    s.row = static_cast<int>(row);
    wxString index = m_list->GetItemText(row, kIndex);
    s.special = index.StartsWith("*");
    // "*40" is read as special number 40 and "7" as regular number 7.
    std::sscanf(index.utf8_string().c_str(), s.special ? "*%d" : "%d", &s.number);
    s.memo = m_list->GetItemText(row, kMemo);
    // The cell holds translated text, so this must compare with the same translated word that
    // WriteRow puts there.
    s.inTour = m_list->GetItemText(row, kTour) == _("Yes");
    // The stay time of a preset out of the tour is not shown: keep the stored one.
    s.stayTime = m_model.Preset(m_camera, s.number).stayTime;
    long shown = 0;
    // A cell that does not parse as a number leaves the stored stay time in place.
    if (s.inTour && m_list->GetItemText(row, kStay).ToLong(&shown)) s.stayTime = static_cast<int>(shown);
    return s;
}

void SetSDDlg::OnSetPreset() {
    if (!m_pspDlg) return;
    // A new preset starts with empty fields, an editable index, outside the tour and with a stay
    // time of 3.
    m_pspDlg->Prepare(_("Set") + " " + _("Preset Pos"), wxString(), true, wxString(), false, 3);
    int result = runEditDialog ? runEditDialog(*m_pspDlg) : m_pspDlg->ShowModal();
    if (result == PspDlg::kCancel) return;
    int number = -1;
    // Empty or non-numeric text gives -1, which fails the range test below just as 0 and 33 do.
    if (std::sscanf(m_pspDlg->IndexText().utf8_string().c_str(), "%d", &number) != 1) number = -1;
    if (number < 1 || number > 32) {
        ShowMessage(_("Preset-Pos index out of range!"), "Message", wxOK | wxICON_INFORMATION, this);
        return;
    }
    auto stored = m_model.StorePreset(m_camera, number, m_pspDlg->Memo().utf8_string(), m_pspDlg->InTour(),
                                      m_pspDlg->StayTime());
    if (stored == PtzSettingsModel::StoreResult::Exists) {
        ShowMessage(_("This Preset-Pos index already exists!"), "Message", wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Only a stored preset gets a row. It appears at the top whatever its number, until the next
    // FillList puts it in order.
    if (stored == PtzSettingsModel::StoreResult::Stored) InsertPresetRow(number);
}

void SetSDDlg::OnModifyPreset() {
    SelectedPreset s = GetSelectedPreset();
    if (s.row < 0 || !m_pspDlg) return;
    // A row of the dome's own presets is never taken for the regular preset of its number.
    if (s.special || s.number < 1 || s.number > 32) {
        ShowMessage(_("You can not modify special Preset Pos!"), "Message", wxOK | wxICON_INFORMATION, this);
        return;
    }
    // The index is locked, so the number of the selected row is used afterwards and the index text
    // is not read again.
    m_pspDlg->Prepare(_("Modify") + " " + _("Preset Pos"), wxString::Format("%d", s.number), false, s.memo, s.inTour,
                      s.stayTime);
    int result = runEditDialog ? runEditDialog(*m_pspDlg) : m_pspDlg->ShowModal();
    if (result == PspDlg::kCancel) return;
    if (m_model.ModifyPreset(m_camera, s.number, m_pspDlg->Memo().utf8_string(), m_pspDlg->InTour(),
                             m_pspDlg->StayTime()))
        WriteRow(s.row, s.number);
}

void SetSDDlg::OnDeletePreset() {
    SelectedPreset s = GetSelectedPreset();
    if (s.row < 0) return;
    if (s.special || s.number < 1 || s.number > 32) {
        ShowMessage(_("You can not delete special Preset Pos!"), "Message", wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (ShowMessage(_("Are you sure to delete this Preset Pos?"), _("Delete"), wxYES_NO | wxICON_QUESTION, this) !=
        wxYES)
        return;
    // The row goes only after the model has deleted the preset, which keeps the list and the model
    // in step.
    if (m_model.DeletePreset(m_camera, s.number)) m_list->DeleteItem(s.row);
}

void SetSDDlg::OnCallPreset() {
    SelectedPreset s = GetSelectedPreset();
    // There is no test for special rows here: calling one changes nothing stored, so its number is
    // passed on like a regular one.
    if (s.row >= 0) m_model.CallPreset(m_camera, s.number);
}

void SetSDDlg::OnMenu() { m_model.CallMenuPreset(m_camera); }

void SetSDDlg::OnTour(bool on) { m_model.SetTour(m_camera, on); }

void SetSDDlg::SendCommand(int command) {
    // The camera number is checked on each command, so one outside 0 to ChannelCount() - 1 sends
    // nothing.
    if (m_camera >= 0 && m_camera < m_model.ChannelCount()) m_model.SendPtzCommand(m_camera, command);
}
