/*
 * Checks the time helpers against fixed dates and clock times, mostly at the edges where a carry,
 * a wrap or a rounding decides the result. Time builds the inputs, and the table-driven tests run
 * their rows through one loop.
 */
#include <gtest/gtest.h>

#include <climits>

#include "rec/TimeUtil.h"

namespace {

SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second, int ms) {
    return plat::MakeSystemTime(year, month, day, hour, minute, second, ms);
}

// Leaves wDayOfWeek out of the comparison. EXPECT rather than ASSERT lets one failing case report
// each field that differs.
void ExpectSameTime(const SYSTEMTIME& want, const SYSTEMTIME& got) {
    EXPECT_EQ(want.wYear, got.wYear);
    EXPECT_EQ(want.wMonth, got.wMonth);
    EXPECT_EQ(want.wDay, got.wDay);
    EXPECT_EQ(want.wHour, got.wHour);
    EXPECT_EQ(want.wMinute, got.wMinute);
    EXPECT_EQ(want.wSecond, got.wSecond);
    EXPECT_EQ(want.wMilliseconds, got.wMilliseconds);
}

// 2000 is a leap year because 400 divides it; 1900 is not, since only 100 does.
TEST(TimeUtil, LeapYears) {
    EXPECT_TRUE(rec::IsLeapYear(2008));
    EXPECT_TRUE(rec::IsLeapYear(2000));
    EXPECT_FALSE(rec::IsLeapYear(1900));
    EXPECT_FALSE(rec::IsLeapYear(2009));
}

// The rows carry into a new year, into 29 February in a leap year, past 28 February in a common
// year, and past the end of a 30-day month. The last two stay within the day, one of them adding
// nothing.
TEST(TimeUtil, AddMillisecondsCarries) {
    struct Case {
        SYSTEMTIME start;
        int32_t ms;
        SYSTEMTIME want;
    } cases[] = {
        {Time(2008, 12, 31, 23, 59, 59, 500), 600, Time(2009, 1, 1, 0, 0, 0, 100)},
        {Time(2008, 2, 28, 23, 50, 0, 0), 30 * 60000, Time(2008, 2, 29, 0, 20, 0, 0)},
        {Time(2009, 2, 28, 23, 50, 0, 0), 30 * 60000, Time(2009, 3, 1, 0, 20, 0, 0)},
        {Time(2009, 4, 30, 23, 59, 0, 0), 60000, Time(2009, 5, 1, 0, 0, 0, 0)},
        {Time(2009, 4, 29, 23, 59, 0, 0), 60000, Time(2009, 4, 30, 0, 0, 0, 0)},
        {Time(2009, 6, 15, 10, 59, 59, 999), 1, Time(2009, 6, 15, 11, 0, 0, 0)},
        {Time(2009, 6, 15, 10, 0, 0, 0), 0, Time(2009, 6, 15, 10, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SYSTEMTIME out{};
        rec::AddMilliseconds(out, c.start, c.ms);
        ExpectSameTime(c.want, out);
    }
}

TEST(TimeUtil, AddMillisecondsSurvivesABadMonth) {
    SYSTEMTIME out{};
    // Day 31 becomes 32, which exceeds the assumed 31 days, so the date moves to day 1 of month 0
    // + 1.
    rec::AddMilliseconds(out, Time(2009, 0, 31, 23, 59, 0, 0), 60000);
    // Month 0 has no table entry: it is taken as 31 days long rather than read outside the table.
    EXPECT_EQ(out.wDay, 1);
    EXPECT_EQ(out.wMonth, 1);
}

// Milliseconds count only when withMs is set, and then only between times equal to the second.
TEST(TimeUtil, CompareTimes) {
    struct Case {
        SYSTEMTIME a, b;
        int withMs, want;
    } cases[] = {
        {Time(2009, 1, 1, 0, 0, 0, 100), Time(2009, 1, 1, 0, 0, 0, 900), 0, 0},
        {Time(2009, 1, 1, 0, 0, 0, 100), Time(2009, 1, 1, 0, 0, 0, 900), 1, -1},
        {Time(2009, 1, 1, 0, 0, 0, 900), Time(2009, 1, 1, 0, 0, 0, 100), 1, 1},
        {Time(2009, 1, 1, 0, 0, 0, 100), Time(2009, 1, 1, 0, 0, 0, 100), 1, 0},
        {Time(2008, 12, 31, 23, 59, 59, 0), Time(2009, 1, 1, 0, 0, 0, 0), 0, -1},
        {Time(2009, 3, 1, 0, 0, 0, 0), Time(2009, 2, 28, 23, 0, 0, 0), 0, 1},
        {Time(2063, 1, 1, 0, 0, 0, 0), Time(2000, 1, 1, 0, 0, 0, 0), 0, 1},
        {Time(2064, 1, 1, 0, 0, 0, 0), Time(2000, 1, 1, 0, 0, 0, 0), 0, 0},  // the year wraps every 64
    };
    for (const Case& c : cases) EXPECT_EQ(rec::CompareTimes(c.a, c.b, c.withMs), c.want);
    SYSTEMTIME dayOfWeek = Time(2009, 1, 1, 0, 0, 0, 0);
    // The key holds no day of the week, so a differing one must still compare as equal.
    dayOfWeek.wDayOfWeek = 4;
    EXPECT_EQ(rec::CompareTimes(dayOfWeek, Time(2009, 1, 1, 0, 0, 0, 0), 1), 0);
}

TEST(TimeUtil, DiffMillisecondsAndSeconds) {
    // The clock difference is -86398 seconds; adding 86400 for midnight leaves 2.
    EXPECT_EQ(rec::DiffMilliseconds(Time(2009, 1, 2, 0, 0, 1, 0), Time(2009, 1, 1, 23, 59, 59, 0)), 2000);
    // The same clock times with dates 30 years apart give the same answer, as dates are not read.
    EXPECT_EQ(rec::DiffMilliseconds(Time(2000, 1, 1, 0, 0, 1, 0), Time(2030, 5, 5, 23, 59, 59, 0)), 2000);
    // One whole second, less 750 - 250 milliseconds.
    EXPECT_EQ(rec::DiffMilliseconds(Time(2009, 1, 1, 12, 0, 0, 250), Time(2009, 1, 1, 11, 59, 59, 750)), 500);
    // With the last argument 0 the times are not looked at and the largest value comes back.
    EXPECT_EQ(rec::DiffSeconds(Time(2009, 1, 1, 0, 0, 5, 900), Time(2009, 1, 1, 0, 0, 0, 0), 0), INT32_MAX);
    EXPECT_EQ(rec::DiffSeconds(Time(2009, 1, 1, 0, 0, 5, 900), Time(2009, 1, 1, 0, 0, 0, 0), 1), 5);
    // Division truncates towards zero, so -5.9 seconds gives -5, not -6.
    EXPECT_EQ(rec::DiffSeconds(Time(2009, 1, 1, 0, 0, 0, 0), Time(2009, 1, 1, 0, 0, 5, 900), 1), -5);
    // 2.5 seconds across a year's end, cut to 2.
    EXPECT_EQ(rec::DiffSeconds(Time(2009, 1, 1, 0, 0, 0, 500), Time(2008, 12, 31, 23, 59, 58, 0), 1), 2);
}

}  // namespace
