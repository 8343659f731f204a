/*
 * Lets the user pick a day on a calendar and keeps it as a LogTime for the caller. The caller may
 * preset the day shown, runs the dialog, and reads the chosen date once it ends with kChosen. Only
 * OK writes that date, so it outlives later showings until the next OK.
 */
#include "DateChoiceDlg.h"

#include <wx/calctrl.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "CancelHandler.h"
#include "WindowLayout.h"

wxIMPLEMENT_DYNAMIC_CLASS(DateChoiceDlg, wxDialog);

DateChoiceDlg::DateChoiceDlg() = default;

DateChoiceDlg::DateChoiceDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

bool DateChoiceDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!LoadDialogLayout(this, parent, "ID_DATECHOICEDLG", id, caption, pos, size, style))
        return false;
    SetSize(size);
    CreateControls();
    return true;
}

void DateChoiceDlg::CreateControls()
{
    m_calendar = XRCCTRL(*this, "ID_CALCTRL_DATECHOICEDLG_LOGSEARCH", wxCalendarCtrl);
    Bind(wxEVT_BUTTON, &DateChoiceDlg::OnOkClick, this, XRCID("ID_BUTTON_DATECHOICEDLG_OK"));
    Bind(wxEVT_BUTTON, &OnCancelClick, XRCID("ID_BUTTON_DATECHOICEDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_DATECHOICEDLG_CANCEL"));  // Esc is this button
}

void DateChoiceDlg::SetShownDate(int year, int month, int day)
{
    // wxDateTime counts months from 0, so March goes in as 2 and OnOkClick adds the 1 back.
    if (m_calendar)
        m_calendar->SetDate(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day),
                                       static_cast<wxDateTime::Month>(month - 1), year));
}

void DateChoiceDlg::OnOkClick(wxCommandEvent& event)
{
    // Starting from a fresh LogTime keeps nothing of an earlier choice; without a calendar the
    // result is these defaults, still ended with kChosen.
    m_chosenDate = LogTime();
    if (m_calendar) {
        const wxDateTime date = m_calendar->GetDate();
        m_chosenDate.year = date.GetYear();
        m_chosenDate.month = static_cast<int>(date.GetMonth()) + 1;
        m_chosenDate.day = date.GetDay();
    }
    event.Skip();
    EndDialog(kChosen);
}
