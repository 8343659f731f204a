// The schedule lookup, requested versus effective settings and event acceptance.
#include <gtest/gtest.h>

#include "RecorderFixture.h"
#include "rec/RecordSchedule.h"

using namespace rec;
using namespace record_test;

namespace {

// The table holds one type per hour at index day * 24 + hour, with Sunday as day 0, so Monday
// 10:00 is entry 34 and Thursday 10:00 is entry 106.
TEST(RecordSchedule, WeekTableAndSpecialDatesGiveTheHourType) {
    RecordSchedule schedule;
    uint8_t week[kWeekTableSize];
    std::fill(week, week + kWeekTableSize, KVL_RECORD_NONE);
    week[1 * 24 + 10] = KVL_RECORD_ALARM;   // Monday 10:00
    week[1 * 24 + 11] = KVL_RECORD_MOTION;  // Monday 11:00
    week[4 * 24 + 10] = KVL_RECORD_NORMAL;  // Thursday 10:00
    schedule.SetWeekTable(week);
    HolidayRecord days[kHolidayCount] = {};
    // This slot has the same date as slot 2 but its first field is 0. If the lookup ignored that
    // flag, 1 January would give motion instead of normal.
    days[0] = {0, 2009, 1, 1, {}};  // not used: ignored
    std::fill(days[0].hourTypes, days[0].hourTypes + 24, KVL_RECORD_MOTION);
    days[2] = {1, 2009, 1, 1, {}};
    std::fill(days[2].hourTypes, days[2].hourTypes + 24, KVL_RECORD_NORMAL);
    days[2].hourTypes[23] = KVL_RECORD_ALARM;
    schedule.SetHolidays(days);

    // 1 January 2009 is a Thursday whose week table entry at 03:00 is none, so the normal type
    // there can only come from the special date. The next day has no special date and falls back
    // to the week table.
    struct {
        SYSTEMTIME t;
        int type;
    } rows[] = {
        {Time(2009, 3, 16, 10, 15), KVL_RECORD_ALARM},   // Monday
        {Time(2009, 3, 16, 11, 59, 59), KVL_RECORD_MOTION},
        {Time(2009, 3, 16, 12, 0), KVL_RECORD_NONE},
        {Time(2009, 3, 19, 10, 0), KVL_RECORD_NORMAL},  // Thursday
        {Time(2009, 1, 1, 3, 0), KVL_RECORD_NORMAL},    // Thursday, special date all day
        {Time(2009, 1, 1, 23, 30), KVL_RECORD_ALARM},
        {Time(2009, 1, 2, 3, 0), KVL_RECORD_NONE},
    };
    for (auto& row : rows) EXPECT_EQ(schedule.ScheduledType(row.t), row.type) << row.t.wDay << " " << row.t.wHour;
}

TEST(RecordSchedule, ManualModeTakesEffectAtTheNextUpdate) {
    RecordSchedule schedule;
    const SYSTEMTIME t = Time(2009, 3, 16, 10, 0);
    EXPECT_TRUE(schedule.SetScheduleMode(true, KVL_RECORD_ALARM));  // the manual type is kept
    EXPECT_EQ(schedule.RequestedManualType(), KVL_RECORD_NONE);
    EXPECT_TRUE(schedule.SetScheduleMode(false, KVL_RECORD_ALARM));
    EXPECT_EQ(schedule.RequestedManualType(), KVL_RECORD_ALARM);
    // Repeating an identical request returns false. The requests so far are only pending, which is
    // why the schedule still reads as on until TakeOverRequests runs.
    EXPECT_FALSE(schedule.SetScheduleMode(false, KVL_RECORD_ALARM));
    EXPECT_TRUE(schedule.ScheduleOn());  // not yet taken over
    schedule.TakeOverRequests();
    EXPECT_FALSE(schedule.ScheduleOn());
    // Any manual type records continuously, as a normal recording.
    EXPECT_EQ(schedule.ScheduledType(t), KVL_RECORD_NORMAL);
    // The manual type is alarm, yet events are matched against the effective type, normal, so
    // motion is refused and normal accepted.
    EXPECT_FALSE(schedule.NotifyEvent(KVL_RECORD_MOTION, t, 4));
    EXPECT_TRUE(schedule.NotifyEvent(KVL_RECORD_NORMAL, t, 4));
    schedule.SetScheduleMode(false, KVL_RECORD_NONE);
    // One call takes over both the manual type none and the event accepted above, so the event
    // runs although the hour's type is now none.
    schedule.TakeOverRequests();
    EXPECT_EQ(schedule.ScheduledType(t), KVL_RECORD_NONE);
    EXPECT_TRUE(schedule.EventRunning());  // a running event runs out
}

TEST(RecordSchedule, EventsRunForTheirSecondsAndRepeatsExtendThem) {
    RecordSchedule schedule;
    uint8_t week[kWeekTableSize];
    std::fill(week, week + kWeekTableSize, KVL_RECORD_ALARM);
    // Monday 11:00 becomes none, so an event of type none matches its hour and must still be
    // refused.
    week[1 * 24 + 11] = KVL_RECORD_NONE;
    schedule.SetWeekTable(week);
    const SYSTEMTIME t = Time(2009, 3, 16, 10, 0);
    EXPECT_FALSE(schedule.NotifyEvent(KVL_RECORD_MOTION, t, 4));  // not this hour's type
    EXPECT_FALSE(schedule.NotifyEvent(KVL_RECORD_NONE, Time(2009, 3, 16, 11, 0), 4));  // nothing to record
    EXPECT_TRUE(schedule.NotifyEvent(KVL_RECORD_ALARM, t, 4));
    // An accepted event stays pending until the next TakeOverRequests.
    EXPECT_FALSE(schedule.EventRunning());
    schedule.TakeOverRequests();
    EXPECT_EQ(schedule.RunningEvent().secondsLeft, 4);
    EXPECT_FALSE(schedule.CountDownEvent());
    EXPECT_FALSE(schedule.CountDownEvent());
    // Two countdowns have left 2 of the 4 seconds. The repeat sets the count back to 4 rather than
    // adding up to 6.
    schedule.NotifyEvent(KVL_RECORD_ALARM, t, 4);
    schedule.TakeOverRequests();
    EXPECT_EQ(schedule.RunningEvent().secondsLeft, 4);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(schedule.CountDownEvent());
    // Three countdowns took 4 down to 1. The fourth reaches 0 and returns true, which marks the
    // end of the event.
    EXPECT_TRUE(schedule.CountDownEvent());
    EXPECT_FALSE(schedule.EventRunning());
}

}  // namespace
