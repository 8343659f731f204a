#pragma once

#include <wx/calctrl.h>
#include <wx/dialog.h>

#include "LogClock.h"
#include "IdleWhileShown.h"

enum {
    ID_DATECHOICEDLG = 21500,
};

// The calendar with which the event log's viewer picks another day. Ends its modal loop with 1
// after OK and 0 after Cancel.
class DateChoiceDlg : public IdleWhileShown<wxDialog> {
    wxDECLARE_DYNAMIC_CLASS(DateChoiceDlg);

public:
    static constexpr int kChosen = 1;
    static constexpr int kCancelled = 0;

    DateChoiceDlg();
    DateChoiceDlg(wxWindow* parent, wxWindowID id = ID_DATECHOICEDLG, const wxString& caption = _("Date Dialog"),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(320, 280),
                  long style = wxCAPTION | wxSYSTEM_MENU | wxTAB_TRAVERSAL);

    bool Create(wxWindow* parent, wxWindowID id = ID_DATECHOICEDLG, const wxString& caption = _("Date Dialog"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(320, 280),
                long style = wxCAPTION | wxSYSTEM_MENU | wxTAB_TRAVERSAL);

    // The day the calendar shows when the dialog opens.
    void SetShownDate(int year, int month, int day);

    // Year, month (1-12) and day chosen at the last OK; the time fields are 0.
    const LogTime& GetChosenDate() const { return m_chosenDate; }

    wxCalendarCtrl* GetCalendar() const { return m_calendar; }

private:
    void CreateControls();
    void OnOkClick(wxCommandEvent& event);

    wxCalendarCtrl* m_calendar = nullptr;
    LogTime m_chosenDate;
};
