#pragma once

#include <wx/dialog.h>
#include "CentredDialog.h"

class wxSpinCtrl;

// The small date dialog of the special-date grid: year, month and day spins. Ends with 4 on OK
// and 16 on Cancel; the date is not checked beyond the spins' ranges.
class SpeRecSetDlg : public CentredDialog {
public:
    static constexpr int kOk = 4;
    static constexpr int kCancel = 16;

    SpeRecSetDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                 long style);

    // Shows the dialog on the given date; true on OK, with the entered date.
    bool AskDate(int& year, int& month, int& day);

    int m_year = 0, m_month = 0, m_day = 0;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnOkClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);

    wxSpinCtrl* m_yearSpin = nullptr;
    wxSpinCtrl* m_monthSpin = nullptr;
    wxSpinCtrl* m_daySpin = nullptr;
};
