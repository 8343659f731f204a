/*
 * Connects the system page's controls to SystemModel. OnInitPage shows the settings through small
 * helpers that accept a missing control, then calls the model's own OnInitPage. User changes
 * arrive in one handler per kind of control, which finds the setting by the event's source and
 * writes it through Edit(). Reading goes through Settings() instead, so Edit() is called only when
 * there is a change to store. Two buttons lead elsewhere: one runs a supplied action, the other
 * lets the user choose cameras through the services object.
 */
#include "SysBasePanel.h"

#include <cstdio>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "GeneralLayout.h"

using general_layout::Find;
using general_layout::SelectIndex;

namespace {

// A number typed into a text field, read like "%d": a text that does not start with a number
// leaves the value as it was.
void ReadNumber(const wxString& text, int& value)
{
    // Parsed into a local first so that value changes only on success: "15 min" gives 15, while an
    // empty text gives no conversion and keeps the old number.
    int parsed = 0;
    if (std::sscanf(text.utf8_str().data(), "%d", &parsed) == 1)
        value = parsed;
}

// Uses ChangeValue, which sends no text event, so showing a number does not reach OnText.
void ShowNumber(wxTextCtrl* field, int value)
{
    if (field)
        field->ChangeValue(wxString::Format("%d", value));
}

void ShowSpin(wxSpinCtrl* spin, int value)
{
    if (spin)
        spin->SetValue(value);
}

void ShowCheck(wxCheckBox* box, bool value)
{
    if (box)
        box->SetValue(value);
}

}  // namespace

// Only builds the controls; they get their values when OnInitPage runs.
SysBasePanel::SysBasePanel(wxWindow* parent, ConfigDialogServices& services, SystemModel& model)
    : m_services(services), m_model(model)
{
    LoadPanelLayout(this, parent, "ID_CONFIGDLG_SYSBASEPANEL");
    CreateControls();
}

// Looks each control up by its resource name and leaves null for one the layout lacks. A new
// control needs its lookup here, a line in ShowSettings and a branch in the handler for its kind,
// or it will show or store nothing.
void SysBasePanel::CreateControls()
{
    m_resolution = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_RESOLUTION");
    m_loop = Find<wxTextCtrl>(this, "ID_TEXTCTRL_SYSBASEPANEL_LOOP");
    m_comPort = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_COMPORT");
    m_baudRate = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_BAUDRATE");
    m_snap = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_SNAP");
    m_numbers = Find<wxTextCtrl>(this, "ID_TEXTCTRL_SYSBASEPANEL_NUMBERS");
    m_location = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_LOCATION");
    m_interval = Find<wxTextCtrl>(this, "ID_TEXTCTRL_SYSBASEPANEL_INTERVAL");
    m_from = Find<wxSpinCtrl>(this, "ID_SPINCTRL_SYSBASEPANEL_DROPFRAMETIMEFROM");
    m_to = Find<wxSpinCtrl>(this, "ID_SPINCTRL_SYSBASEPANEL_DROPFRAMETIMETO");
    m_preRecSecs = Find<wxSpinCtrl>(this, "ID_SPINCTRL_SYSBASEPANEL_PRERECSECS");
    m_packetLength = Find<wxSpinCtrl>(this, "ID_SPINCTRL_SYSBASEPANEL_PACKETLENGTH");
    m_playLiveAudio = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_PLAYLIVEAUDIO");
    m_showInitSet = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_SHOWINITSET");
    m_autoRun = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_AUTORUN");
    m_blockCtrlAltDel = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_EN_CTRLALTDEL");
    m_blockAltTab = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_EN_ALTTAB");
    m_hideTaskBar = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_EN_TASKBAR");
    m_shutdown = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_AUTOSHUTDOWN");
    m_reboot = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSBASEPANEL_AUTOREBOOT");
    m_rebootWeek = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_AUTOREBOOT_WEEK");
    m_rebootHour = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_AUTOREBOOT_HOUR");
    m_rebootMinute = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_AUTOREBOOT_MINUTE");
    m_shutdownWeek = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_AUTOSHUTDOWN_WEEK");
    m_shutdownHour = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_AUTOSHUTDOWN_HOUR");
    m_shutdownMinute = Find<wxChoice>(this, "ID_COMBOBOX_SYSBASEPANEL_AUTOSHUTDOWN_MINUTE");

    Bind(wxEVT_INIT_DIALOG, &SysBasePanel::OnInitDialog, this);
    // These events travel up from the children to the panel, so each handler sees all controls of
    // its kind and has to tell them apart.
    Bind(wxEVT_CHOICE, &SysBasePanel::OnChoice, this);
    Bind(wxEVT_TEXT, &SysBasePanel::OnText, this);
    // A spin control may also send wxEVT_TEXT when its number changes. OnText has no branch for
    // the spin controls, so their values are stored from this event alone.
    Bind(wxEVT_SPINCTRL, &SysBasePanel::OnSpin, this);
    Bind(wxEVT_CHECKBOX, &SysBasePanel::OnCheck, this);
    Bind(wxEVT_BUTTON, &SysBasePanel::OnAlarmSetClick, this, XRCID("ID_BUTTON_SYSBASEPANEL_ALARMSET"));
    Bind(wxEVT_BUTTON, &SysBasePanel::OnTvOutSetClick, this, XRCID("ID_BUTTON_SYSBASEPANEL_SET"));
}

void SysBasePanel::OnInitPage()
{
    EnableSnapControls();
    ShowSettings();
    m_model.OnInitPage();  // last: showing the values is no edit
}

// The snapshot count and location can be edited only while snapshots are on. Disabling them leaves
// their stored values alone, so they are there again when the box is ticked.
void SysBasePanel::EnableSnapControls()
{
    const bool snap = m_model.Settings().snap;
    if (m_numbers)
        m_numbers->Enable(snap);
    if (m_location)
        m_location->Enable(snap);
}

// Copies the settings into the controls. A stored index outside its list shows as no selection and
// stays in the model until the user picks an entry.
void SysBasePanel::ShowSettings()
{
    const SystemSettings& v = m_model.Settings();
    SelectIndex(m_resolution, v.resolution);
    SelectIndex(m_comPort, v.comPort);
    SelectIndex(m_baudRate, v.baudRate);
    SelectIndex(m_location, v.snapLocation);
    SelectIndex(m_rebootWeek, v.reboot.weekday);
    SelectIndex(m_rebootHour, v.reboot.hour);
    SelectIndex(m_rebootMinute, v.reboot.minute);
    SelectIndex(m_shutdownWeek, v.shutdown.weekday);
    SelectIndex(m_shutdownHour, v.shutdown.hour);
    SelectIndex(m_shutdownMinute, v.shutdown.minute);
    ShowNumber(m_loop, v.loop);
    ShowNumber(m_numbers, v.snapNumbers);
    ShowNumber(m_interval, v.tvOutInterval);
    ShowSpin(m_from, v.nightFrom);
    ShowSpin(m_to, v.nightTo);
    ShowSpin(m_packetLength, v.packetLength);
    ShowSpin(m_preRecSecs, v.preRecSecs);
    ShowCheck(m_snap, v.snap);
    ShowCheck(m_playLiveAudio, v.playLiveAudio);
    ShowCheck(m_showInitSet, v.showInitSet);
    ShowCheck(m_autoRun, v.run);
    ShowCheck(m_reboot, v.reboot.on);
    ShowCheck(m_shutdown, v.shutdown.on);
    ShowCheck(m_blockCtrlAltDel, v.disableCtrlAltDel);
    ShowCheck(m_blockAltTab, v.disableAltTab);
    ShowCheck(m_hideTaskBar, v.disableTaskBar);
}

void SysBasePanel::OnInitDialog(wxInitDialogEvent& event)
{
    OnInitPage();
    event.Skip();
}

void SysBasePanel::OnChoice(wxCommandEvent& event)
{
    using Field = int& (*)(SystemSettings&);
    // Pairs each list with a function that picks its setting. The lambdas capture nothing, so they
    // convert to plain function pointers, and they spell out int& because a deduced return type
    // would be a copy that could not be assigned through.
    const std::pair<wxChoice*, Field> lists[] = {
        {m_resolution, [](SystemSettings& v) -> int& { return v.resolution; }},
        {m_comPort, [](SystemSettings& v) -> int& { return v.comPort; }},
        {m_baudRate, [](SystemSettings& v) -> int& { return v.baudRate; }},
        {m_location, [](SystemSettings& v) -> int& { return v.snapLocation; }},
        {m_rebootWeek, [](SystemSettings& v) -> int& { return v.reboot.weekday; }},
        {m_rebootHour, [](SystemSettings& v) -> int& { return v.reboot.hour; }},
        {m_rebootMinute, [](SystemSettings& v) -> int& { return v.reboot.minute; }},
        {m_shutdownWeek, [](SystemSettings& v) -> int& { return v.shutdown.weekday; }},
        {m_shutdownHour, [](SystemSettings& v) -> int& { return v.shutdown.hour; }},
        {m_shutdownMinute, [](SystemSettings& v) -> int& { return v.shutdown.minute; }},
    };
    // Picking the third entry of the reboot hour list gives selection 2, which is stored in
    // reboot.hour. A missing list or a selection of -1 stores nothing, and Edit() is then not
    // called.
    for (const auto& [list, field] : lists)
        if (list && event.GetEventObject() == list && event.GetSelection() >= 0)
            field(m_model.Edit()) = event.GetSelection();
    event.Skip();
}

// Runs at every keystroke, so half-typed numbers are stored too: typing 250 stores 2, 25 and 250.
// Clearing the field calls Edit() but keeps the last number read.
void SysBasePanel::OnText(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    if (source == m_loop)
        ReadNumber(event.GetString(), m_model.Edit().loop);
    else if (source == m_numbers)
        ReadNumber(event.GetString(), m_model.Edit().snapNumbers);
    else if (source == m_interval)
        ReadNumber(event.GetString(), m_model.Edit().tvOutInterval);
    event.Skip();
}

// Stores the position carried by the event as it is; nothing here compares nightFrom with nightTo,
// so either may be the larger.
void SysBasePanel::OnSpin(wxSpinEvent& event)
{
    const wxObject* source = event.GetEventObject();
    if (source == m_from)
        m_model.Edit().nightFrom = event.GetPosition();
    else if (source == m_to)
        m_model.Edit().nightTo = event.GetPosition();
    else if (source == m_packetLength)
        m_model.Edit().packetLength = event.GetPosition();
    else if (source == m_preRecSecs)
        m_model.Edit().preRecSecs = event.GetPosition();
    event.Skip();
}

// Stores the box's new state in the setting that belongs to it. Only the snapshot box also changes
// other controls.
void SysBasePanel::OnCheck(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    const bool on = event.IsChecked();
    if (source == m_snap) {
        m_model.Edit().snap = on;
        // Must follow the edit, because it takes the new state from the model and not from the
        // check box.
        EnableSnapControls();
    } else if (source == m_playLiveAudio) {
        m_model.Edit().playLiveAudio = on;
    } else if (source == m_showInitSet) {
        m_model.Edit().showInitSet = on;
    } else if (source == m_autoRun) {
        m_model.Edit().run = on;
    } else if (source == m_blockCtrlAltDel) {
        m_model.Edit().disableCtrlAltDel = on;  // a ticked box blocks the keys
    } else if (source == m_blockAltTab) {
        m_model.Edit().disableAltTab = on;
    } else if (source == m_hideTaskBar) {
        m_model.Edit().disableTaskBar = on;
    } else if (source == m_reboot) {
        m_model.Edit().reboot.on = on;
    } else if (source == m_shutdown) {
        m_model.Edit().shutdown.on = on;
    }
    event.Skip();
}

// With no action set, the click does nothing on this page.
void SysBasePanel::OnAlarmSetClick(wxCommandEvent& event)
{
    if (m_alarmSetAction)
        m_alarmSetAction();  // the alarm controller keeps its own settings; the page is unchanged
    event.Skip();
}

void SysBasePanel::OnTvOutSetClick(wxCommandEvent& event)
{
    // Starts with no channel chosen and receives the result; the current cameras are passed
    // separately. The model is edited only when ChooseChannels returns true, so otherwise the
    // stored cameras stay as they were.
    std::array<bool, kStationMaxChannels> chosen{};
    if (m_services.ChooseChannels(_("TV-Out Camera Choice"), m_model.Settings().tvOutCameras, chosen))
        m_model.Edit().tvOutCameras = chosen;
    event.Skip();
}
