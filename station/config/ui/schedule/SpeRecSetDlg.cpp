/*
 * Asks for a date in a modal dialog. AskDate puts the starting date in the members, the init event
 * copies them to the spins, OK copies the spins back, and AskDate hands the result to its caller.
 */
#include "SpeRecSetDlg.h"

#include <wx/spinctrl.h>
#include <wx/xrc/xmlres.h>

#include "WindowLayout.h"

SpeRecSetDlg::SpeRecSetDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style)
{
    // Its events stay with the dialog: the page's handlers never see the dialog's buttons.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    if (!LoadDialogLayout(this, parent, "ID_SPERECSETDLG", id, title, pos, size, style))
        return;
    m_yearSpin = XRCCTRL(*this, "ID_SPINCTRL_SPERECSETDLG_YEAR", wxSpinCtrl);
    m_monthSpin = XRCCTRL(*this, "ID_SPINCTRL_SPERECSETDLG_MONTH", wxSpinCtrl);
    m_daySpin = XRCCTRL(*this, "ID_SPINCTRL_SPERECSETDLG_DAY", wxSpinCtrl);
    Bind(wxEVT_INIT_DIALOG, &SpeRecSetDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &SpeRecSetDlg::OnOkClick, this, XRCID("ID_BUTTON_SPERECSETDLG_OK"));
    Bind(wxEVT_BUTTON, &SpeRecSetDlg::OnCancelClick, this, XRCID("ID_BUTTON_SPERECSETDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_SPERECSETDLG_CANCEL"));  // Esc is this button
    Centre();
}

// On any ending but OK the caller's values stay untouched.
bool SpeRecSetDlg::AskDate(int& year, int& month, int& day)
{
    m_year = year;
    m_month = month;
    m_day = day;
    if (ShowModal() != kOk)
        return false;
    year = m_year;
    month = m_month;
    day = m_day;
    return true;
}

// Runs each time the dialog is shown, so a reused dialog opens on the new date and not on the last
// one entered.
void SpeRecSetDlg::OnInitDialog(wxInitDialogEvent& event)
{
    if (m_yearSpin)
        m_yearSpin->SetValue(m_year);
    if (m_monthSpin)
        m_monthSpin->SetValue(m_month);
    if (m_daySpin)
        m_daySpin->SetValue(m_day);
    event.Skip();
}

// A spin missing from the layout leaves its part as AskDate set it: with no day spin, a start on
// the 15th returns the 15th.
void SpeRecSetDlg::OnOkClick(wxCommandEvent&)
{
    if (m_yearSpin)
        m_year = m_yearSpin->GetValue();
    if (m_monthSpin)
        m_month = m_monthSpin->GetValue();
    if (m_daySpin)
        m_day = m_daySpin->GetValue();
    EndModal(kOk);
}

void SpeRecSetDlg::OnCancelClick(wxCommandEvent&)
{
    EndModal(kCancel);
}
