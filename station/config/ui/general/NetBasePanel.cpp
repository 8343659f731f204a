/*
 * Connects the network page's controls to NetworkModel. OnInitPage copies the model's values into
 * the controls, and the event handlers write each user change back through Edit(). Controls are
 * recognised by comparing the event's source with the stored pointers, which are null where the
 * layout lacks the control. Port fields may hold a refused text while the user types; leaving the
 * field shows the model's port again. The page also creates the DDNS registration dialog once and
 * reuses it for every opening.
 */
#include "NetBasePanel.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "DDnsRegDlg.h"
#include "GeneralLayout.h"
#include "plat/Registry.h"

using general_layout::Find;
using general_layout::SelectIndex;

namespace {

// ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so filling the page does not come back
// through OnText as an edit.
void ShowText(wxTextCtrl* field, const wxString& text)
{
    if (field)
        field->ChangeValue(text);
}

}  // namespace

NetBasePanel::NetBasePanel(wxWindow* parent, ConfigDialogServices& services, NetworkModel& model)
    : m_services(services), m_model(model)
{
    LoadPanelLayout(this, parent, "ID_CONFIGDLG_NETBASEPANEL");
    CreateControls();
    // Created with the page, not at the first click, so that DdnsDialog() can hand out a reference
    // before the dialog is ever opened.
    m_ddnsRegDlg = new DDnsRegDlg(this);  // a child window: destroyed with the page
    Centre();
}

void NetBasePanel::CreateControls()
{
    m_domainChoice = Find<wxChoice>(this, "ID_COMBOBOX_NETBASEPANEL_DOMAINCHOISE");
    m_smtp = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_EMAILSMTP");
    m_mailUser = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_EMAILID");
    m_mailPassword = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_EMAILPASSWD");
    m_receiver = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_EMAILTO");
    m_caption = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_EMAILCAP");
    m_httpPort = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_HTTPPORT");
    m_controlPort = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_CONTROLPORT");
    m_transportPort = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_TRANSPORT");
    m_streamType = Find<wxChoice>(this, "ID_COMBOBOX_NETBASEPANEL_NETTYPE");
    m_quality = Find<wxChoice>(this, "ID_COMBOBOX_NETBASEPANEL_QUALITY");
    m_sendPicture = Find<wxCheckBox>(this, "ID_CHECKBOX_NETBASEPANEL_SENDPIC");
    m_sendTimes = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_SENDTIMES");
    m_upnpResult = Find<wxTextCtrl>(this, "ID_TEXTCTRL_NETBASEPANEL_UPNPRESULT");

    Bind(wxEVT_INIT_DIALOG, &NetBasePanel::OnInitDialog, this);
    // Command events travel up from the child controls, so one handler on the panel serves all
    // lists and another all text fields.
    Bind(wxEVT_CHOICE, &NetBasePanel::OnChoice, this);
    Bind(wxEVT_TEXT, &NetBasePanel::OnText, this);
    Bind(wxEVT_CHECKBOX, &NetBasePanel::OnSendPicClick, this, XRCID("ID_CHECKBOX_NETBASEPANEL_SENDPIC"));
    Bind(wxEVT_BUTTON, &NetBasePanel::OnRegisterClick, this, XRCID("ID_BUTTON_NETBASEPANEL_DOMAINREG"));
    // Focus events do not travel up to the parent, so each port field needs its own binding.
    for (wxTextCtrl* port : {m_httpPort, m_controlPort, m_transportPort})
        if (port)
            port->Bind(wxEVT_KILL_FOCUS, &NetBasePanel::OnPortFocusLost, this);
}

// Fills every control from the model, and runs again whenever the page is initialised. The port
// mapping text is read from the registry each time and is not part of the model's values.
void NetBasePanel::OnInitPage()
{
    const NetworkValues& v = m_model.Values();
    ShowText(m_smtp, v.smtp);
    ShowText(m_mailUser, v.user);
    ShowText(m_mailPassword, v.password);
    ShowText(m_receiver, v.receiver);
    ShowText(m_caption, v.caption);
    SelectIndex(m_streamType, v.streamType);
    SelectIndex(m_quality, v.quality);
    SelectIndex(m_domainChoice, v.domainChoice);
    ShowPorts();
    if (m_sendPicture)
        m_sendPicture->SetValue(v.sendPicture);
    ShowText(m_sendTimes, wxString::Format("%d", v.sendTimes));
    EnableSendTimes();
    ShowText(m_upnpResult, NetworkModel::PortMappingText(plat::Registry(plat::Registry::DefaultPath())));
    m_model.OnInitPage();  // last: showing the values is no edit
}

void NetBasePanel::ShowPorts()
{
    const NetworkValues& v = m_model.Values();
    ShowText(m_httpPort, wxString::Format("%d", v.httpPort));
    ShowText(m_controlPort, wxString::Format("%d", v.controlPort));
    ShowText(m_transportPort, wxString::Format("%d", v.transportPort));
}

// The send count can be edited only while sending pictures is on. It reads the model, so a change
// of the check box must reach the model first.
void NetBasePanel::EnableSendTimes()
{
    if (m_sendTimes)
        m_sendTimes->Enable(m_model.Values().sendPicture);
}

void NetBasePanel::OnInitDialog(wxInitDialogEvent& event)
{
    OnInitPage();
    event.Skip();
}

void NetBasePanel::OnChoice(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    const int index = event.GetSelection();
    // A selection of -1 means no entry is chosen, and the stored index is kept.
    if (index >= 0) {
        if (source == m_domainChoice && m_domainChoice)
            m_model.Edit().domainChoice = index;
        else if (source == m_streamType && m_streamType)
            m_model.Edit().streamType = index;
        else if (source == m_quality && m_quality)
            m_model.Edit().quality = index;
    }
    event.Skip();
}

void NetBasePanel::OnText(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    const wxString text = event.GetString();
    // Without this test, an event with no source would equal the null pointer of a control missing
    // from the layout and be stored in that field.
    if (!source) {
        event.Skip();
        return;
    }
    if (source == m_smtp) {
        m_model.Edit().smtp = text;
    } else if (source == m_mailUser) {
        m_model.Edit().user = text;
    } else if (source == m_mailPassword) {
        m_model.Edit().password = text;
    } else if (source == m_receiver) {
        m_model.Edit().receiver = text;
    } else if (source == m_caption) {
        m_model.Edit().caption = text;
    } else if (source == m_httpPort) {
        // SetPort gets the stored port by reference and changes it only for a text it accepts:
        // 8080 is taken, while 70000 is above 65535 and leaves the old port.
        NetworkModel::SetPort(m_model.Edit().httpPort, text);
    } else if (source == m_controlPort) {
        NetworkModel::SetPort(m_model.Edit().controlPort, text);
    } else if (source == m_transportPort) {
        NetworkModel::SetPort(m_model.Edit().transportPort, text);
    } else if (source == m_sendTimes) {
        int count = 0;
        // Reads a leading number, so "12x" gives 12. An empty text or one starting with a letter
        // keeps the old count but still calls Edit().
        if (std::sscanf(text.utf8_str().data(), "%d", &count) == 1)
            m_model.Edit().sendTimes = count;
        else
            m_model.Edit();
    }
    event.Skip();
}

void NetBasePanel::OnPortFocusLost(wxFocusEvent& event)
{
    // A refused port text is replaced by the port that stays in force.
    ShowPorts();
    // wxWidgets needs the kill-focus event passed on so that the native control can finish its own
    // focus handling.
    event.Skip();
}

void NetBasePanel::OnSendPicClick(wxCommandEvent& event)
{
    m_model.Edit().sendPicture = event.IsChecked();
    EnableSendTimes();
    event.Skip();
}

void NetBasePanel::OnRegisterClick(wxCommandEvent& event)
{
    // Runs until the dialog is closed; its init handler clears the previous run's lines and starts
    // a new status poll.
    m_ddnsRegDlg->ShowModal();
    event.Skip();
}
