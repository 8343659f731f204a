/*
 * Does clock and calendar arithmetic on SYSTEMTIME values: adding milliseconds with a carry into
 * the date, ordering two times by a packed key, and taking differences. No state is shared between
 * calls. The two difference functions look at only part of the time, so they suit times that lie
 * close together.
 */
#include "rec/TimeUtil.h"

#include <climits>

namespace rec {

namespace {

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;  // never index outside the table on a bad month
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

// Year, month, day, hour, minute and second fill 6, 4, 5, 5, 6 and 6 bits, so integer order is
// time order. Year 2000 maps to 0 and 2063 to 63.
uint32_t TimeKey(const SYSTEMTIME& t) {
    return (static_cast<uint32_t>((t.wYear + 48) % 64) << 26) | (static_cast<uint32_t>(t.wMonth) << 22) |
           (static_cast<uint32_t>(t.wDay) << 17) | (static_cast<uint32_t>(t.wHour) << 12) |
           (static_cast<uint32_t>(t.wMinute) << 6) | static_cast<uint32_t>(t.wSecond);
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void AddMilliseconds(SYSTEMTIME& out, const SYSTEMTIME& time, int32_t ms) {
    out = time;
    // Summed before the fields of out change, so out and time may be one object. 23:59:59.500 plus
    // 600 gives 86400100: 100 ms and hour 24, which becomes hour 0 of the next day.
    const int32_t t = ms + time.wMilliseconds +
                      1000 * (time.wSecond + 60 * time.wMinute + 3600 * time.wHour);
    out.wMilliseconds = static_cast<uint16_t>(t % 1000);
    out.wSecond = static_cast<uint16_t>((t % 60000) / 1000);
    out.wMinute = static_cast<uint16_t>((t % 3600000) / 60000);
    out.wHour = static_cast<uint16_t>(t / 3600000);
    if (out.wHour >= 24) {
        out.wHour = static_cast<uint16_t>(out.wHour - 24);
        out.wDay = static_cast<uint16_t>(out.wDay + 1);
        if (out.wDay > DaysInMonth(out.wYear, out.wMonth)) {
            out.wDay = 1;
            out.wMonth = static_cast<uint16_t>(out.wMonth + 1);
            if (out.wMonth > 12) {
                out.wMonth = 1;
                out.wYear = static_cast<uint16_t>(out.wYear + 1);
            }
        }
    }
}

int CompareTimes(const SYSTEMTIME& a, const SYSTEMTIME& b, int withMilliseconds) {
    const uint32_t ka = TimeKey(a);
    const uint32_t kb = TimeKey(b);
    if (ka != kb) return ka < kb ? -1 : 1;
    if (!withMilliseconds || a.wMilliseconds == b.wMilliseconds) return 0;
    return a.wMilliseconds < b.wMilliseconds ? -1 : 1;
}

// Ignores the dates: a negative difference in whole seconds means that a is on the day after b.
int32_t DiffMilliseconds(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    int32_t s = ((a.wHour - b.wHour) * 60 + a.wMinute - b.wMinute) * 60 + a.wSecond - b.wSecond;
    if (s < 0) s += 86400;
    return s * 1000 + a.wMilliseconds - b.wMilliseconds;
}

int32_t DiffSeconds(const SYSTEMTIME& a, const SYSTEMTIME& b, int enabled) {
    if (!enabled) return INT32_MAX;
    // The low words count 100 ns units. Unsigned subtraction survives a wrap between them, and the
    // signed result covers about 214 seconds either way.
    const uint32_t lowA = static_cast<uint32_t>(plat::SystemTimeToFileTime(a));
    const uint32_t lowB = static_cast<uint32_t>(plat::SystemTimeToFileTime(b));
    return static_cast<int32_t>(lowA - lowB) / 10000000;
}

}  // namespace rec
