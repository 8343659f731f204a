/*
 * Shows one day's event log in a list, beside a field naming that day. Opening the dialog creates
 * the columns and shows today by m_clock; the date button runs the child date dialog and passes
 * its choice to ShowChosenDay. Both paths read from the store, then fill the field and the list.
 * m_shownDay remembers the day on display, where the date dialog starts. The store is held by
 * reference and must be alive for every read.
 */
#include "DVRLogDlg.h"

#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "CancelHandler.h"
#include "DateChoiceDlg.h"
#include "LogDayView.h"
#include "MessageBox.h"
#include "WindowLayout.h"

wxIMPLEMENT_CLASS(DVRLogDlg, wxDialog);

DVRLogDlg::DVRLogDlg(wxWindow* parent, EventLogStore& store, wxWindowID id, const wxString& caption,
                     const wxPoint& pos, const wxSize& size, long style)
    : m_store(store)
{
    // Keeps this dialog's command events from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    LoadDialogLayout(this, parent, "ID_DVRLOGDLG", id, caption, pos, size, style);
    SetSize(pos.x, pos.y, size.GetWidth(), size.GetHeight());
    CreateControls();
}

// The date dialog is a child window and goes with this one; the store is not touched here, as
// the main window may already have released it.
DVRLogDlg::~DVRLogDlg() = default;

void DVRLogDlg::CreateControls()
{
    m_list = XRCCTRL(*this, "ID_LISTCTRL_LOGDLG_LOGINFO", wxListCtrl);
    m_dateField = XRCCTRL(*this, "ID_TEXTCTRL_LOGDLG_DATE", wxTextCtrl);
    Bind(wxEVT_INIT_DIALOG, &DVRLogDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &OnCancelClick, XRCID("ID_BUTTON_LOGDLG_EXIT"));
    SetEscapeId(XRCID("ID_BUTTON_LOGDLG_EXIT"));  // Esc is this button
    Bind(wxEVT_BUTTON, &DVRLogDlg::OnSetDateClick, this, XRCID("ID_BUTTON_LOGDLG_SETDATE"));
    // Created once and reused for each choice; as a child it is destroyed with this dialog.
    m_dateDlg = new DateChoiceDlg(this, ID_DATECHOICEDLG, _("Date Dialog"), wxDefaultPosition, wxSize(320, 280));
}

void DVRLogDlg::SetClock(LogClock clock)
{
    // An empty clock falls back to local time, so OnInitDialog does not call an empty function.
    m_clock = clock ? std::move(clock) : LogClock(LocalTimeNow);
}

void DVRLogDlg::CreateColumns()
{
    // The init event comes each time the dialog is shown, and a second pass would add the columns
    // again.
    if (m_columnsMade || !m_list)
        return;
    const auto& titles = log_day_view::ColumnTitles();
    for (int column = 0; column < log_day_view::kColumnCount; ++column)
        m_list->InsertColumn(column, wxGetTranslation(titles[column]), wxLIST_FORMAT_LEFT,
                             log_day_view::kColumnWidth);
    m_columnsMade = true;
}

void DVRLogDlg::OnInitDialog(wxInitDialogEvent& event)
{
    CreateColumns();
    const LogTime today = m_clock();
    ShowDay(today.year, today.month, today.day);
    // Lets the default handling of the init event run as well.
    event.Skip();
}

void DVRLogDlg::ShowDateField(int year, int month, int day)
{
    // ChangeValue, unlike SetValue, sends no text event.
    if (m_dateField)
        m_dateField->ChangeValue(log_day_view::FormatDateField(year, month, day));
    m_shownDay = LogTime();
    m_shownDay.year = year;
    m_shownDay.month = month;
    m_shownDay.day = day;
}

void DVRLogDlg::FillList(const std::vector<LogRow>& rows)
{
    if (!m_list)
        return;
    // Holds back repainting until Thaw, so a long day does not flicker row by row.
    m_list->Freeze();
    m_list->DeleteAllItems();
    long index = 0;
    for (const log_day_view::ListRow& row : log_day_view::ListRows(rows)) {
        // InsertItem fills column 0 and returns the row's index; the other columns are set through
        // it.
        const long item = m_list->InsertItem(index++, row[0]);
        for (int column = 1; column < log_day_view::kColumnCount; ++column)
            m_list->SetItem(item, column, row[column]);
    }
    m_list->Thaw();
}

void DVRLogDlg::ShowDay(int year, int month, int day)
{
    ShowDateField(year, month, day);
    std::vector<LogRow> rows;
    // The result is not examined: on opening, today is shown with whatever rows came back and
    // without a message.
    m_store.ReadDay(year, month, day, rows);
    FillList(rows);
}

bool DVRLogDlg::ShowChosenDay(int year, int month, int day)
{
    std::vector<LogRow> rows;
    const DayReadResult result = m_store.ReadDay(year, month, day, rows);
    // A null message means the day can be shown. Otherwise the field, the list and m_shownDay keep
    // the previous day.
    if (const char* message = log_day_view::ChosenDayMessage(result)) {
        ShowMessage(wxGetTranslation(message), "Info", wxOK | wxICON_INFORMATION, this);
        return false;
    }
    // The field names the day the list shows, so that the rows are never read as another day's.
    ShowDateField(year, month, day);
    FillList(rows);
    return true;
}

void DVRLogDlg::OnSetDateClick(wxCommandEvent& event)
{
    event.Skip();
    if (!m_dateDlg)
        return;
    // Opens on the day now listed, also after a choice that could not be shown.
    m_dateDlg->SetShownDate(m_shownDay.year, m_shownDay.month, m_shownDay.day);
    if (m_dateDlg->ShowModal() != DateChoiceDlg::kChosen)
        return;
    const LogTime& chosen = m_dateDlg->GetChosenDate();
    ShowChosenDay(chosen.year, chosen.month, chosen.day);
}
