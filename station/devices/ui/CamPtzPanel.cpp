/*
 * Shows one camera's PTZ settings and passes the user's edits to the settings model, which keeps
 * the values and the current camera. Initialising the page fills the protocol list and then shows
 * the current camera; from then on each control event updates one value in the model. A flag marks
 * the moments when the code itself writes to the controls, so that those writes are not taken for
 * edits. The page also hosts the preview, the movement test buttons and the speed dome dialog.
 */
#include "CamPtzPanel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/spinctrl.h>
#include <wx/xrc/xmlres.h>

#include "CamPtzPreviewPanel.h"
#include "DeviceWindows.h"
#include "SetSDDlg.h"

CamPtzPanel::CamPtzPanel(wxWindow* parent, ConfigDialogServices& dialog, PtzSettingsModel& model)
    : m_dialog(dialog), m_model(model) {
    if (!LoadPanelLayout(this, parent, "ID_CONFIGDLG_CAMPTZPANEL", wxID_ANY, wxDefaultPosition,
                                   wxSize(620, 562), wxTAB_TRAVERSAL))
        return;
    CreateControls();
}

CamPtzPanel::~CamPtzPanel() {
    // The speed-dome dialog is a top-level window: it goes with the page.
    delete m_setSDDlg;
}

void CamPtzPanel::CreateControls() {
    m_protocol = XRCCTRL(*this, "ID_COMBOBOX_CAMPTZPANEL_PROTOCOL", wxChoice);
    m_sendTimes = XRCCTRL(*this, "ID_COMBOBOX_CAMPTZPANEL_SENDTIMES", wxChoice);
    m_address = XRCCTRL(*this, "ID_SPINCTRL_CAMPTZPANEL_ADDRESS", wxSpinCtrl);
    m_baudRate = XRCCTRL(*this, "ID_COMBOBOX_CAMPTZPANEL_BAUDRATE", wxChoice);
    m_com = XRCCTRL(*this, "ID_COMBOBOX_CAMPTZPANEL_COM", wxChoice);
    m_panSpeed = XRCCTRL(*this, "ID_SPINCTRL_CAMPTZPANEL_PANSPEED", wxSpinCtrl);
    m_tiltSpeed = XRCCTRL(*this, "ID_SPINCTRL_CAMPTZPANEL_TILTSPEED", wxSpinCtrl);

    // Each button gets a pair of commands, one to start the movement and one to stop it.
    m_testButtons.Bind(FindWindow(XRCID("ID_BUTTON_CAMPTZPANEL_UP")), Up, UpStop);
    m_testButtons.Bind(FindWindow(XRCID("ID_BUTTON_CAMPTZPANEL_DOWN")), Down, DownStop);
    m_testButtons.Bind(FindWindow(XRCID("ID_BUTTON_CAMPTZPANEL_LEFT")), Left, LeftStop);
    m_testButtons.Bind(FindWindow(XRCID("ID_BUTTON_CAMPTZPANEL_RIGHT")), Right, RightStop);

    // The preview gets a function and not a number, so it asks the model for the camera shown at
    // that moment.
    m_preview = new CamPtzPreviewPanel(this, m_dialog, [this] { return m_model.CurrentCamera(); });
    // Created once and reused by OnSetSD, which sets the channel and title before each showing.
    m_setSDDlg = new SetSDDlg(this, m_model, kSpeedDomeDialogId, _("SetSDDlg"), wxSize(650, 600),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    Bind(wxEVT_INIT_DIALOG, &CamPtzPanel::OnInitDialogEvent, this);
    Bind(wxEVT_CHOICE, &CamPtzPanel::OnProtocolSelected, this, XRCID("ID_COMBOBOX_CAMPTZPANEL_PROTOCOL"));
    Bind(wxEVT_CHOICE, &CamPtzPanel::OnComSelected, this, XRCID("ID_COMBOBOX_CAMPTZPANEL_COM"));
    Bind(wxEVT_CHOICE, &CamPtzPanel::OnBaudSelected, this, XRCID("ID_COMBOBOX_CAMPTZPANEL_BAUDRATE"));
    Bind(wxEVT_CHOICE, &CamPtzPanel::OnSendTimesSelected, this, XRCID("ID_COMBOBOX_CAMPTZPANEL_SENDTIMES"));
    // The arrows and typing raise different events, so the address field needs both this handler
    // and the text handler below. The speed fields are bound twice for the same reason.
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& e) {
        if (!m_showing) m_model.SetAddress(e.GetPosition());
        e.Skip();
    }, XRCID("ID_SPINCTRL_CAMPTZPANEL_ADDRESS"));
    Bind(wxEVT_TEXT, &CamPtzPanel::OnAddressChanged, this, XRCID("ID_SPINCTRL_CAMPTZPANEL_ADDRESS"));
    Bind(wxEVT_SPINCTRL, &CamPtzPanel::OnSpeedStep, this, XRCID("ID_SPINCTRL_CAMPTZPANEL_PANSPEED"));
    Bind(wxEVT_SPINCTRL, &CamPtzPanel::OnSpeedStep, this, XRCID("ID_SPINCTRL_CAMPTZPANEL_TILTSPEED"));
    Bind(wxEVT_TEXT, &CamPtzPanel::OnSpeedText, this, XRCID("ID_SPINCTRL_CAMPTZPANEL_PANSPEED"));
    Bind(wxEVT_TEXT, &CamPtzPanel::OnSpeedText, this, XRCID("ID_SPINCTRL_CAMPTZPANEL_TILTSPEED"));
    Bind(wxEVT_BUTTON, &CamPtzPanel::OnSetSD, this, XRCID("ID_BUTTON_CAMPTZPANEL_SETSD"));
}

void CamPtzPanel::OnInitDialogEvent(wxInitDialogEvent& event) {
    OnInitPage();
    event.Skip();
}

void CamPtzPanel::OnInitPage() {
    // The model goes first, since the list below is built from its protocol table and the camera
    // shown comes from it.
    m_model.OnInitPage();
    if (m_protocol) {
        // The page can be initialised more than once; without clearing, the protocols would be
        // listed again.
        m_protocol->Clear();
        m_protocol->Append(_("NONE"));
        const PtzProtocolTable& table = m_model.Protocols();
        // Table indexes start at 1 and "NONE" takes entry 0, so a list entry is the protocol index
        // itself and needs no conversion in ShowCamera or OnProtocolSelected.
        for (int i = 1; i <= table.Count(); ++i) m_protocol->Append(wxString::FromUTF8(table.ByIndex(i)->Name));
    }
    // Comes after the list is filled, because Select can only choose entries that already exist.
    ShowCamera(m_model.CurrentCamera());
}

namespace {
void Select(wxChoice* list, int entry) {
    if (!list) return;
    // A value without an entry selects nothing; the stored value stays until one is picked.
    list->SetSelection(entry >= 0 && entry < static_cast<int>(list->GetCount()) ? entry : wxNOT_FOUND);
}
}  // namespace

void CamPtzPanel::ShowCamera(int channel) {
    m_model.ShowCamera(channel);
    // The camera is read back from the model instead of using the argument, so the controls match
    // the camera that later edits will change.
    const CameraPtzSettings& s = m_model.Camera(m_model.CurrentCamera());
    // Setting a spin control can raise the same events as typing. While the flag is set the
    // handlers drop them, so showing a camera does not mark it as edited.
    m_showing = true;
    Select(m_protocol, s.protocolIndex);
    Select(m_com, s.comIndex);
    Select(m_baudRate, PtzSettingsModel::BaudSelection(s.baudRate));
    if (m_address) m_address->SetValue(s.address);
    // Entries count from 0 and repetitions from 1: sending twice is entry 1. ShownValues adds the
    // 1 back.
    Select(m_sendTimes, s.sendTimes - 1);
    if (m_panSpeed) m_panSpeed->SetValue(s.panSpeed);
    if (m_tiltSpeed) m_tiltSpeed->SetValue(s.tiltSpeed);
    m_showing = false;
}

void CamPtzPanel::StartPreview() {
    if (m_preview) m_preview->StartPreview();
}

void CamPtzPanel::StopPreview() {
    if (m_preview) m_preview->StopPreview();
}

// Collects the values as the controls show them, including edits not yet saved, in the form used
// for sending. For a missing control, the address, repetitions and speeds fall back to the model's
// values for the current camera.
PtzSendValues CamPtzPanel::ShownValues() const {
    PtzSendValues v;
    int protocol = m_protocol ? m_protocol->GetSelection() : 0;
    // "NONE" and an empty selection have no table entry, and both become index 0.
    v.protocolIndex = m_model.Protocols().ByIndex(protocol) ? protocol : 0;
    v.comIndex = m_com ? m_com->GetSelection() : -1;
    const CameraPtzSettings& s = m_model.Camera(m_model.CurrentCamera());
    // The stored rate is passed along with the selection, because a camera may hold a rate that
    // has no entry in the list.
    v.baudRate = PtzSender::BaudForSelection(m_baudRate ? m_baudRate->GetSelection() : -1, s.baudRate);
    v.address = m_address ? m_address->GetValue() : s.address;
    v.sendTimes = m_sendTimes ? m_sendTimes->GetSelection() + 1 : s.sendTimes;
    v.panSpeed = m_panSpeed ? m_panSpeed->GetValue() : s.panSpeed;
    v.tiltSpeed = m_tiltSpeed ? m_tiltSpeed->GetValue() : s.tiltSpeed;
    return v;
}

void CamPtzPanel::OnProtocolSelected(wxCommandEvent& event) {
    m_model.SetProtocolIndex(event.GetSelection());
    event.Skip();
}

void CamPtzPanel::OnComSelected(wxCommandEvent& event) {
    m_model.SetComIndex(event.GetSelection());
    event.Skip();
}

void CamPtzPanel::OnBaudSelected(wxCommandEvent& event) {
    m_model.SetBaudSelection(event.GetSelection());
    event.Skip();
}

void CamPtzPanel::OnSendTimesSelected(wxCommandEvent& event) {
    m_model.SetSendTimesSelection(event.GetSelection());
    event.Skip();
}

void CamPtzPanel::OnAddressChanged(wxCommandEvent& event) {
    if (!m_showing && m_address) m_model.SetAddress(m_address->GetValue());
    event.Skip();
}

void CamPtzPanel::OnSpeedStep(wxSpinEvent& event) {
    if (!m_showing) {
        // Both speed fields share this handler, and the event id tells which of them moved.
        if (event.GetId() == XRCID("ID_SPINCTRL_CAMPTZPANEL_PANSPEED"))
            m_model.SetPanSpeed(event.GetPosition());
        else
            m_model.SetTiltSpeed(event.GetPosition());
    }
    event.Skip();
}

void CamPtzPanel::OnSpeedText(wxCommandEvent& event) {
    // Called first, so that the early returns below also let the event continue.
    event.Skip();
    if (m_showing) return;
    bool pan = event.GetId() == XRCID("ID_SPINCTRL_CAMPTZPANEL_PANSPEED");
    wxSpinCtrl* field = pan ? m_panSpeed : m_tiltSpeed;
    if (!field) return;
    long typed = 0;
    wxString text = event.GetString();
    // An empty or non-numeric text takes the number the control currently holds.
    if (!text.ToLong(&typed)) typed = field->GetValue();
    int speed = PtzSettingsModel::ClampSpeed(static_cast<int>(typed));
    // Typing 300 gives a speed of 255, which differs from the typed value, so the field is
    // corrected. When text and control already agree nothing is written, which leaves the cursor
    // where the user is typing.
    if (speed != typed || field->GetValue() != speed) {
        m_showing = true;  // writing the limited value back is not another edit
        field->SetValue(speed);
        m_showing = false;
    }
    if (pan)
        m_model.SetPanSpeed(speed);
    else
        m_model.SetTiltSpeed(speed);
}

void CamPtzPanel::OnSetSD(wxCommandEvent& event) {
    if (m_setSDDlg) {
        int camera = m_model.CurrentCamera();
        // Channel, title and presets are all set before RunModal, which returns only once the
        // dialog is closed. The title counts cameras from 1, so channel 0 is shown as camera 1.
        m_setSDDlg->SetChannel(camera);
        m_setSDDlg->SetTitle(wxString::Format("%s--%s", _("Set Speed Dome"), _("Camera") + wxString::Format("%d", camera + 1)));
        m_model.LoadPresets();
        m_setSDDlg->RunModal();
    }
    event.Skip();
}
