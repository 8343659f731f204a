/*
 * Reads the local clock and formats dates and times for the event log.
 */
#include "LogClock.h"

#include <ctime>

LogTime LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so 109 and 2 become 2009 and 3.
    return LogTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

wxString FormatLogDate(int year, int month, int day)
{
    return wxString::Format("%02d-%02d-%02d", year - 2000, month, day);
}

wxString FormatLogTime(const LogTime& time)
{
    return wxString::Format("%02d:%02d:%02d", time.hour, time.minute, time.second);
}
