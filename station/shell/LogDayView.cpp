/*
 * Prepares the texts the event-log dialog shows for one day. Titles and messages are only marked
 * for the catalog here, so the caller has to translate them; event texts in the rows are already
 * translated.
 */
#include "LogDayView.h"

#include <wx/intl.h>

#include "LogEventCode.h"

namespace log_day_view {

const std::array<const char*, kColumnCount>& ColumnTitles()
{
    static const std::array<const char*, kColumnCount> titles = {
        wxTRANSLATE("Date"), wxTRANSLATE("Time"), wxTRANSLATE("User"),
        wxTRANSLATE("Event"), wxTRANSLATE("Info"), wxTRANSLATE("Memo"),
    };
    return titles;
}

wxString FormatDateField(int year, int month, int day)
{
    return wxString::Format("%04d-%02d-%02d", year, month, day);
}

std::vector<ListRow> ListRows(const std::vector<LogRow>& rows)
{
    std::vector<ListRow> list;
    list.reserve(rows.size());
    // The fields follow the order of ColumnTitles; a change to one needs the same change to the
    // other.
    for (const LogRow& row : rows)
        list.push_back({row.date, row.time, row.user, GetEventText(row.event), row.value, wxString()});
    return list;
}

const char* ChosenDayMessage(DayReadResult result)
{
    switch (result) {
    case DayReadResult::Rows:
        return nullptr;
    case DayReadResult::NoFile:
        return wxTRANSLATE("There is no log information in the day!");
    case DayReadResult::OpenFailed:
        return wxTRANSLATE("Log file open faild!");
    case DayReadResult::NoRows:
        break;
    }
    // NoRows ends here, and so would a value outside the enum, so null is returned for Rows alone.
    return wxTRANSLATE("Log info don't exist!");
}

}  // namespace log_day_view
