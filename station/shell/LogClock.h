#pragma once

#include <functional>

#include <wx/string.h>

// A local date and time as the event log stores it (month 1-12).
struct LogTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Where the event log takes "now" from; tests hand in their own.
using LogClock = std::function<LogTime()>;

LogTime LocalTimeNow();

// "09-03-05": year - 2000, month and day in two digits each.
wxString FormatLogDate(int year, int month, int day);
// "14:22:07".
wxString FormatLogTime(const LogTime& time);
