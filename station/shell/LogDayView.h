#pragma once

#include <array>
#include <vector>

#include <wx/string.h>

#include "EventLogStore.h"

// What the event-log dialog shows of one day: the list's columns and rows, the date field's text,
// and the message for a chosen day that has nothing to show. Kept apart from the window so that
// it is testable without a display.
namespace log_day_view {

constexpr int kColumnCount = 6;
constexpr int kColumnWidth = 136;  // pixels, every column

using ListRow = std::array<wxString, kColumnCount>;

// The column titles before translation: "Date", "Time", "User", "Event", "Info", "Memo".
const std::array<const char*, kColumnCount>& ColumnTitles();

// The date field's text, "2009-03-05".
wxString FormatDateField(int year, int month, int day);

// One list row per stored row, in the stored order: date, time, user, the event's text (empty for
// an unknown code), the value, and an empty memo.
std::vector<ListRow> ListRows(const std::vector<LogRow>& rows);

// The message (before translation) for a chosen day without rows to show; null for
// DayReadResult::Rows.
const char* ChosenDayMessage(DayReadResult result);

}  // namespace log_day_view
