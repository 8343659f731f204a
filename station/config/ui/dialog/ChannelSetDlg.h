#pragma once

#include <array>
#include <cstdint>

#include <wx/dialog.h>

#include "StationGlobals.h"

class wxCheckBox;

enum { ID_CHECKBOX_CHANNELSETDLG_FIRST = 20502 };

// The channel choice the pages use to copy a setting to other cameras: 24 boxes in six rows of
// four (made here, ids 20502 + i) and ALL. Ends its modal loop with 1 on OK, 0 on Cancel.
class ChannelSetDlg : public wxDialog {
public:
    ChannelSetDlg(wxWindow* parent, int channelCount);

    void ClearSelection() { m_selection.fill(0); }
    std::array<uint8_t, kStationMaxChannels>& Selection() { return m_selection; }
    wxCheckBox* ChannelBox(int channel) { return m_boxes.at(channel); }
    wxCheckBox* AllBox() { return m_all; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnAllCheck(wxCommandEvent& event);
    void OnChannelCheck(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void Finish(int result);

    int m_channelCount;
    std::array<uint8_t, kStationMaxChannels> m_selection{};
    std::array<wxCheckBox*, kStationMaxChannels> m_boxes{};
    wxCheckBox* m_all = nullptr;
};
