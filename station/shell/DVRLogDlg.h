#pragma once

#include <wx/dialog.h>

#include "EventLogStore.h"
#include "LogClock.h"
#include "IdleWhileShown.h"

class DateChoiceDlg;
class wxListCtrl;
class wxTextCtrl;

enum {
    ID_DVRLOGDLG = 21300,
};

// The event log's viewer: the rows of one day of the month files in a list, today's when it
// opens, another day's through the calendar (SETDATE). It reads through the store that the main
// window writes with, and only while it is shown; it holds no state of the store's.
class DVRLogDlg : public IdleWhileShown<wxDialog> {
    wxDECLARE_CLASS(DVRLogDlg);

public:
    DVRLogDlg(wxWindow* parent, EventLogStore& store, wxWindowID id = ID_DVRLOGDLG,
              const wxString& caption = _("Log Dialog"), const wxPoint& pos = wxPoint(40, 12),
              const wxSize& size = wxSize(880, 670), long style = wxCAPTION | wxTAB_TRAVERSAL);
    ~DVRLogDlg() override;

    // Where "today" comes from; tests hand in their own.
    void SetClock(LogClock clock);

    // Shows the rows of a day; an empty list when it has none. The date field shows the day.
    void ShowDay(int year, int month, int day);

    // Shows a chosen day. When it has nothing to show, its message box appears and the list keeps
    // what it showed; false then.
    bool ShowChosenDay(int year, int month, int day);

    wxListCtrl* GetList() const { return m_list; }
    wxTextCtrl* GetDateField() const { return m_dateField; }
    DateChoiceDlg* GetDateDialog() const { return m_dateDlg; }

private:
    void CreateControls();
    void CreateColumns();
    void FillList(const std::vector<LogRow>& rows);
    void ShowDateField(int year, int month, int day);

    void OnInitDialog(wxInitDialogEvent& event);
    void OnSetDateClick(wxCommandEvent& event);

    EventLogStore& m_store;
    LogClock m_clock = LocalTimeNow;
    wxListCtrl* m_list = nullptr;
    wxTextCtrl* m_dateField = nullptr;
    DateChoiceDlg* m_dateDlg = nullptr;
    bool m_columnsMade = false;
    LogTime m_shownDay;
};
