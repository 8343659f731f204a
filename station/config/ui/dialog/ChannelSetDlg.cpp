/*
 * A dialog for ticking a set of channels, held in m_selection as 1 or 0 per channel. Opening it
 * copies m_selection into the boxes, and each click writes straight back, so the array changes
 * before OK is pressed. The result code, 1 for OK and 0 for Cancel or closing, is what tells the
 * caller whether to use it.
 */
#include "ChannelSetDlg.h"

#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

ChannelSetDlg::ChannelSetDlg(wxWindow* parent, int channelCount) : m_channelCount(channelCount)
{
    // If the layout is missing, a plain dialog is created instead, since the check boxes below
    // need an existing parent window.
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "ID_CHANNELSETDLG")) {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        Create(parent, wxID_ANY, "ChannelSetDlg", wxDefaultPosition, wxSize(400, 330));
    }
    m_all = XRCCTRL(*this, "ID_CHECKBOX_CHANNELSETDLG_ALL", wxCheckBox);
    for (int i = 0; i < kStationMaxChannels; ++i) {
        // Four boxes to a row: i = 5 is labelled "6" and sits at x = 40 + 70 * 1 = 110, y = 90 +
        // 30 * 1 = 120.
        m_boxes[i] = new wxCheckBox(this, ID_CHECKBOX_CHANNELSETDLG_FIRST + i, wxString::Format("%d", i + 1),
                                    wxPoint(40 + 70 * (i % 4), 90 + 30 * (i / 4)));
    }
    Bind(wxEVT_INIT_DIALOG, &ChannelSetDlg::OnInitDialog, this);
    Bind(wxEVT_CHECKBOX, &ChannelSetDlg::OnAllCheck, this, XRCID("ID_CHECKBOX_CHANNELSETDLG_ALL"));
    // The id range includes its last value, hence the -1. OnChannelCheck subtracts the first id to
    // get the channel index.
    Bind(wxEVT_CHECKBOX, &ChannelSetDlg::OnChannelCheck, this, ID_CHECKBOX_CHANNELSETDLG_FIRST,
         ID_CHECKBOX_CHANNELSETDLG_FIRST + kStationMaxChannels - 1);
    Bind(wxEVT_BUTTON, &ChannelSetDlg::OnOk, this, XRCID("ID_BUTTON_CHANNELSETDLG_OK"));
    Bind(wxEVT_BUTTON, &ChannelSetDlg::OnCancel, this, XRCID("ID_BUTTON_CHANNELSETDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_CHANNELSETDLG_CANCEL"));  // Esc is this button
    Bind(wxEVT_CLOSE_WINDOW, &ChannelSetDlg::OnClose, this);
}

void ChannelSetDlg::OnInitDialog(wxInitDialogEvent& event)
{
    for (int i = 0; i < kStationMaxChannels; ++i) {
        m_boxes[i]->SetValue(m_selection[i] != 0);
        // Boxes past the station's channel count are greyed out but still show their stored
        // selection.
        m_boxes[i]->Enable(i < m_channelCount);
    }
    if (m_all)
        m_all->SetValue(false);
    event.Skip();
}

void ChannelSetDlg::OnAllCheck(wxCommandEvent& event)
{
    const bool on = event.IsChecked();
    for (int i = 0; i < kStationMaxChannels; ++i) {
        // SetValue sends no check box event, so OnChannelCheck does not run and the array must be
        // written here. The loop covers all kStationMaxChannels entries, including the disabled
        // ones, so users of the selection must mind the channel count.
        m_boxes[i]->SetValue(on);
        m_selection[i] = on ? 1 : 0;
    }
    event.Skip();
}

void ChannelSetDlg::OnChannelCheck(wxCommandEvent& event)
{
    const int i = event.GetId() - ID_CHECKBOX_CHANNELSETDLG_FIRST;
    if (i >= 0 && i < kStationMaxChannels)
        m_selection[i] = event.IsChecked() ? 1 : 0;
    event.Skip();
}

// EndModal is valid only while the dialog runs modally. Otherwise the window is just hidden and
// the result is dropped. The dialog is not destroyed in either case.
void ChannelSetDlg::Finish(int result)
{
    if (IsModal())
        EndModal(result);
    else
        Hide();
}

void ChannelSetDlg::OnOk(wxCommandEvent&)
{
    Finish(1);
}

void ChannelSetDlg::OnCancel(wxCommandEvent&)
{
    Finish(0);
}

void ChannelSetDlg::OnClose(wxCloseEvent&)
{
    // The close box and Escape are a Cancel.
    Finish(0);
}
