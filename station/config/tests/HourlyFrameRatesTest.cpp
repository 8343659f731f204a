#include <gtest/gtest.h>

#include "HourlyFrameRates.h"

TEST(HourlyFrameRates, NightHoursWrapAndIndexesMapToRates)
{
    struct Case {
        int day, night, from, to, standard;
        int expectNightFrom, expectNightTo;  // night hours as a half-open range, wrapping
        int dayRate, nightRate;
    } cases[] = {
        {4, 0, 22, 6, 1, 22, 6, 25, 5},   // wraps past midnight
        {4, 0, 6, 22, 1, 6, 22, 25, 5},
        {4, 1, 6, 22, 0, 6, 22, 30, 10},  // NTSC: index 4 is 30
        {5, 3, 0, 24, 1, 0, 24, 0, 20},   // index 5 is 0
        {2, 1, 7, 7, 1, 0, 24, 15, 10},   // from == to: night all day
        {9, -3, -5, 40, 1, 0, 24, 0, 5},  // out of range values are clamped, never out of the table
    };
    for (const Case& c : cases) {
        const auto rates = GetHourlyFrameRates(c.day, c.night, c.from, c.to, c.standard);
        for (int h = 0; h < 24; ++h) {
            const bool night = c.expectNightFrom < c.expectNightTo ? (h >= c.expectNightFrom && h < c.expectNightTo)
                                                                   : (h >= c.expectNightFrom || h < c.expectNightTo);
            EXPECT_EQ(rates[h], night ? c.nightRate : c.dayRate) << "case from " << c.from << " to " << c.to << " hour " << h;
        }
    }
}
