// The one-minute timer's minutes on a stepped clock: a drifting tick skips no minute, and a clock
// that is set does not set off the minutes it jumped over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "MinuteTicks.h"

namespace {

// Sunday, 4 January 1970, 00:00:00 UTC.
constexpr std::time_t kSunday = 3 * 86400;

std::time_t At(int day, int hour, int minute, int second)
{
    return kSunday + ((day * 24 + hour) * 60 + minute) * 60 + second;
}

std::string Text(const std::vector<WeekTime>& minutes)
{
    std::string out;
    for (const WeekTime& m : minutes)
        out += std::to_string(m.weekday) + " " + std::to_string(m.hour) + ":" + std::to_string(m.minute) + ";";
    return out;
}

class MinuteTicksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        if (tz)
            savedTz = tz;
        hadTz = tz != nullptr;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::string savedTz;
    bool hadTz = false;
    MinuteTicks ticks;
};

TEST_F(MinuteTicksTest, TickThatSkipsTheExactMinuteStillYieldsIt)
{
    // Wednesday: a tick at 10:06:59, the next one, late, at 10:08:00. No tick falls in 10:07.
    ticks.Start(At(3, 10, 5, 59));
    EXPECT_EQ(Text(ticks.Tick(At(3, 10, 6, 59))), "3 10:6;");
    EXPECT_EQ(Text(ticks.Tick(At(3, 10, 8, 0))), "3 10:7;3 10:8;");
    EXPECT_EQ(Text(ticks.Tick(At(3, 10, 9, 1))), "3 10:9;");
}

TEST_F(MinuteTicksTest, DriftingTicksYieldEveryMinuteOnceAcrossMidnight)
{
    // Ticks 60 to 62 seconds apart for three hours across Saturday midnight.
    std::time_t now = At(6, 22, 30, 17);
    ticks.Start(now);
    std::vector<WeekTime> all;
    for (int i = 0; i < 180; ++i) {
        now += 60 + i % 3;
        for (const WeekTime& m : ticks.Tick(now))
            all.push_back(m);
    }
    std::vector<WeekTime> expected;
    for (std::time_t minute = At(6, 22, 31, 0); minute <= now; minute += 60)
        expected.push_back(LocalWeekTime(minute));
    EXPECT_EQ(Text(all), Text(expected));
    EXPECT_EQ(expected.front().weekday, 6);
    EXPECT_EQ(expected.back().weekday, 0) << "Sunday after Saturday";
}

TEST_F(MinuteTicksTest, FirstTickCountsOnlyMinutesBegunAfterTheStart)
{
    // Started at 10:07:30: the reboot minute 10:07 had begun before, as with an exact test.
    ticks.Start(At(1, 10, 7, 30));
    EXPECT_EQ(Text(ticks.Tick(At(1, 10, 8, 30))), "1 10:8;");
}

TEST_F(MinuteTicksTest, ClockSetForwardOrBackYieldsOnlyTheTicksOwnMinute)
{
    ticks.Start(At(2, 9, 0, 10));
    EXPECT_EQ(Text(ticks.Tick(At(2, 9, 1, 10))), "2 9:1;");
    // Set a day and a half forward: not the 2160 minutes in between.
    EXPECT_EQ(Text(ticks.Tick(At(3, 21, 2, 10))), "3 21:2;");
    // Set back an hour: the minute it now is counts, once.
    EXPECT_EQ(Text(ticks.Tick(At(3, 20, 3, 10))), "3 20:3;");
    EXPECT_EQ(Text(ticks.Tick(At(3, 20, 4, 11))), "3 20:4;");
    // A gap of a few minutes (a busy machine) is still caught up.
    EXPECT_EQ(Text(ticks.Tick(At(3, 20, 8, 11))), "3 20:5;3 20:6;3 20:7;3 20:8;");
}

}  // namespace
