/*
 * Connects the alarm settings dialog's controls to the live alarm controller. Opening the dialog
 * passes the PTZ ports to the controller, reloads the alarm settings, fills the controls from the
 * controller and starts a timer that refreshes the status line. Each handler then writes its one
 * value straight into the controller, with the camera chosen by the radio buttons deciding which
 * row of the input and output maps is shown and edited. OK saves through the settings object, and
 * every way of closing stops the timer.
 */
#include "AlarmSetDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "AlarmSettings.h"
#include "DeviceWindows.h"
#include "MessageBox.h"
#include "PtzSettingsModel.h"

namespace {
constexpr int kStatusTimerId = 21690;
// Entries 0 to 5 stand for holds of 10 to 60 ticks, so this entry follows the last timed one.
constexpr int kHeldUntilStopped = 6;  // the LASTTIME entry of hold 0
}  // namespace

AlarmSetDlg::AlarmSetDlg(wxWindow* parent, AlarmSettings& settings, PtzSettingsModel& ptz, wxWindowID id,
                         const wxString& title, const wxSize& size, long style)
    : m_settings(settings), m_controller(settings.Controller()), m_ptz(ptz), m_statusTimer(this, kStatusTimerId) {
    // Keeps command events from the controls from travelling on to the parent window, which
    // matters because most handlers here call Skip.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    // If the layout cannot be loaded, nothing is looked up, created or bound, and the control
    // pointers stay null.
    if (!LoadDialogLayout(this, parent, "ID_ALARMSETDLG", id, title.empty() ? _("AlarmSetDlg") : title,
                          wxDefaultPosition, size, style))
        return;
    CreateControls();
    Centre();
}

AlarmSetDlg::~AlarmSetDlg() { m_statusTimer.Stop(); }

void AlarmSetDlg::CreateControls() {
    m_comPort = XRCCTRL(*this, "ID_COMBOBOX_ALARMSETDLG_COMPORT", wxChoice);
    m_protocol = XRCCTRL(*this, "ID_COMBOBOX_ALARMSETDLG_PROTOCOL", wxChoice);
    m_lastTime = XRCCTRL(*this, "ID_COMBOBOX_ALARMSETDLG_LASTTIME", wxChoice);
    m_comState = XRCCTRL(*this, "ID_TEXTCTRL_ALARMSETDLG_COMSTATE", wxTextCtrl);
    m_procInfo = XRCCTRL(*this, "ID_TEXTCTRL_ALARMSETDLG_PROCINFO", wxTextCtrl);
    m_stopAlarmOut = XRCCTRL(*this, "ID_COMBOBOX_ALARMSETDLG_STOPALARMOUT", wxChoice);

    // 40 x 20 places, 60 pixels apart; a theme whose radio needs more width gets it (the columns
    // have room), so the toolkit never lays a radio's indicator and label out in less.
    for (int i = 0; i < kAlarmCameras; ++i) {
        // Twelve radios to a row: i = 13 is column 1 of row 1, at x = 85 and y = 311. Only the
        // first has wxRB_GROUP, so all of them form one group in which a single camera is
        // selected.
        m_cameraRadios[i] = new wxRadioButton(this, kCameraRadioId + i, wxString::Format("%02d", i + 1),
                                              wxPoint(25 + 60 * (i % 12), 290 + 21 * (i / 12)), wxSize(40, 20),
                                              i == 0 ? wxRB_GROUP : 0);
        const int width = std::max(40, m_cameraRadios[i]->GetBestSize().x);
        m_cameraRadios[i]->SetSize(width, 20);
    }
    // Points count from 1 in ids and labels but from 0 in the arrays. Four go to a row: n = 6 is
    // column 1 of row 1, which puts its input box at x = 512, y = 436.
    for (int n = 1; n <= kAlarmPoints; ++n) {
        int column = (n - 1) % 4, row = (n - 1) / 4;
        m_inputBoxes[n - 1] = new wxCheckBox(this, kInputBoxId + n, _("In-") + wxString::Format("%02d", n),
                                             wxPoint(420 + 92 * column, 400 + 36 * row), wxSize(85, 20));
        m_outputBoxes[n - 1] = new wxCheckBox(this, kOutputBoxId + n, _("Out-") + wxString::Format("%02d", n),
                                              wxPoint(35 + 92 * column, 400 + 36 * row), wxSize(85, 20));
    }

    // The controls are filled on the init event, so they are refreshed at each opening and not
    // just at construction.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
        InitControls();
        e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        Closed();
        e.Skip();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateStatusText(); }, kStatusTimerId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, XRCID("ID_BUTTON_ALARMSETDLG_OK"));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(0); }, XRCID("ID_BUTTON_ALARMSETDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_ALARMSETDLG_CANCEL"));  // Esc is this button
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        OnTest();
        e.Skip();
    }, XRCID("ID_BUTTON_ALARMSETDLG_TEST"));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        OnManualStop();
        e.Skip();
    }, XRCID("ID_BUTTON_ALARMSETDLG_MANUAL_STOP"));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        OnComPortSelected(e.GetSelection());
        e.Skip();
    }, XRCID("ID_COMBOBOX_ALARMSETDLG_COMPORT"));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        OnLastTimeSelected(e.GetSelection());
        e.Skip();
    }, XRCID("ID_COMBOBOX_ALARMSETDLG_LASTTIME"));
    // The ids are consecutive, so one handler serves the whole range and subtracting the base
    // gives the camera. The check boxes below work the same way, but their ranges start at base +
    // 1 and give a point number from 1.
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& e) {
        OnCameraSelected(e.GetId() - kCameraRadioId);
        e.Skip();
    }, kCameraRadioId, kCameraRadioId + kAlarmCameras - 1);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        OnInputCheck(e.GetId() - kInputBoxId, e.IsChecked());
        e.Skip();
    }, kInputBoxId + 1, kInputBoxId + kAlarmPoints);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        OnOutputCheck(e.GetId() - kOutputBoxId, e.IsChecked());
        e.Skip();
    }, kOutputBoxId + 1, kOutputBoxId + kAlarmPoints);
}

namespace {
// An entry outside the list clears the selection, so a value that the list cannot show does not
// appear as some other entry.
void Select(wxChoice* list, int entry) {
    if (list) list->SetSelection(entry >= 0 && entry < static_cast<int>(list->GetCount()) ? entry : wxNOT_FOUND);
}
}  // namespace

void AlarmSetDlg::InitControls() {
    // Taken again at each opening, because OnComPortSelected relies on the controller knowing
    // which ports the cameras use.
    m_controller.SetPtzComPorts(m_ptz.SavedComPorts());
    // Must be set before UpdateStatusText below, which writes nothing while the dialog counts as
    // closed.
    m_dialogShown = true;
    m_settings.LoadConfig();  // the protocol file is not read again
    Select(m_comPort, m_controller.m_comPort);
    if (m_protocol) {
        m_protocol->Clear();
        m_protocol->Append(wxString::FromUTF8(m_controller.m_protocolName));
        m_protocol->SetSelection(0);
    }
    // ChangeValue sets the text without raising a text event, unlike SetValue.
    if (m_procInfo) m_procInfo->ChangeValue(wxString::FromUTF8(m_controller.m_protocol.Total));
    int hold = m_controller.m_holdTicks;
    // The reverse of OnLastTimeSelected: a hold of 30 ticks is entry 2 and 0 is the "until
    // stopped" entry. A hold of 35 has no entry and selects nothing, while the controller keeps
    // it.
    Select(m_lastTime, hold == 0 ? kHeldUntilStopped : (hold % 10 == 0 ? hold / 10 - 1 : -1));
    Select(m_stopAlarmOut, 0);
    int channels = std::min(m_ptz.ChannelCount(), kAlarmCameras);
    // The selection survives from one opening to the next, but the channel count may have dropped
    // below it; the dialog then returns to camera 0.
    if (m_currentCamera >= channels) m_currentCamera = 0;
    for (int i = 0; i < kAlarmCameras; ++i) m_cameraRadios[i]->Enable(i < channels);
    m_cameraRadios[m_currentCamera]->SetValue(true);
    ShowCameraMap(m_currentCamera);
    UpdateStatusText();
    m_statusTimer.Start(250);
}

// Copies one camera's row of both maps into the check boxes. SetValue raises no check box event,
// so showing a camera does not write back to the maps.
void AlarmSetDlg::ShowCameraMap(int camera) {
    if (camera < 0 || camera >= kAlarmCameras) return;
    for (int n = 0; n < kAlarmPoints; ++n) {
        m_inputBoxes[n]->SetValue(m_controller.m_alarmIn[camera][n] != 0);
        m_outputBoxes[n]->SetValue(m_controller.m_alarmOut[camera][n] != 0);
    }
}

void AlarmSetDlg::UpdateStatusText() {
    // Written only on the GUI thread and only while the dialog is shown.
    if (!m_dialogShown || !m_comState) return;
    wxString text = wxGetTranslation(AlarmController::StatusText(m_controller.CurrentStatus()));
    // Writing only a changed text spares the field a redraw four times a second.
    if (m_comState->GetValue() != text) m_comState->ChangeValue(text);
}

void AlarmSetDlg::Closed() {
    m_dialogShown = false;
    m_statusTimer.Stop();
}

// Also serves a dialog that was shown without being modal: wxDialog::EndModal is valid only inside
// a modal loop, so such a dialog is hidden instead.
void AlarmSetDlg::EndModal(int retCode) {
    Closed();
    if (IsModal())
        wxDialog::EndModal(retCode);
    else
        Hide();
}

void AlarmSetDlg::OnComPortSelected(int selection) {
    // A port used by a camera is refused, and the list goes back to the port still held by the
    // controller. List entry and port value are the same number, with no offset.
    if (m_controller.IsPtzComPort(selection)) {
        ShowMessage(_("The Port has been seted in PTZ, Please select another!"), _("Info"), wxOK | wxICON_INFORMATION,
                    this);
        Select(m_comPort, m_controller.m_comPort);
        return;
    }
    m_controller.m_comPort = selection;  // the port itself is reopened by TEST
}

void AlarmSetDlg::OnLastTimeSelected(int selection) {
    if (selection < 0) return;
    // Entry 2 gives 10 * (2 + 1) = 30 ticks.
    m_controller.m_holdTicks = selection == kHeldUntilStopped ? 0 : 10 * (selection + 1);
}

void AlarmSetDlg::OnTest() {
    // Opens the port with the values now in the controller, so a port picked a moment ago can be
    // tried before OK.
    m_controller.OpenPort(m_controller.m_comPort, m_controller.m_baudRate);
    UpdateStatusText();
}

void AlarmSetDlg::OnManualStop() {
    // With no list or no selection, entry 0 is used, the one InitControls preselects.
    int selection = m_stopAlarmOut ? m_stopAlarmOut->GetSelection() : 0;
    m_controller.ManualStop(selection < 0 ? 0 : selection);
}

void AlarmSetDlg::OnCameraSelected(int camera) {
    if (camera < 0 || camera >= kAlarmCameras) return;
    m_currentCamera = camera;
    ShowCameraMap(camera);
}

void AlarmSetDlg::OnInputCheck(int input, bool on) {
    // The row edited is m_currentCamera, so OnCameraSelected must update it together with the
    // boxes shown.
    if (input >= 1 && input <= kAlarmPoints) m_controller.m_alarmIn[m_currentCamera][input - 1] = on ? 1 : 0;
}

void AlarmSetDlg::OnOutputCheck(int output, bool on) {
    if (output >= 1 && output <= kAlarmPoints) m_controller.m_alarmOut[m_currentCamera][output - 1] = on ? 1 : 0;
}

void AlarmSetDlg::OnOk() {
    // Saved before closing, and the result 1 tells the caller that OK was chosen; Cancel ends with
    // 0.
    m_settings.SaveConfig();
    EndModal(1);
}
