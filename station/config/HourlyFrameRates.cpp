/*
 * Fills the table with one rate and overwrites a single run with the other, so wrapping night
 * hours need no second run.
 */
#include "HourlyFrameRates.h"

#include <algorithm>

std::array<int, 24> GetHourlyFrameRates(int dayIndex, int nightIndex, int from, int to, int videoStandard)
{
    std::array<int, 6> table{5, 10, 15, 20, 25, 0};
    if (videoStandard == 0)
        table[4] = 30;
    const int day = table[std::clamp(dayIndex, 0, 5)];
    const int night = table[std::clamp(nightIndex, 0, 5)];
    from = std::clamp(from, 0, 24);
    to = std::clamp(to, 0, 24);
    std::array<int, 24> rates{};
    if (from < to) {
        rates.fill(day);
        std::fill(rates.begin() + from, rates.begin() + to, night);
    } else {
        // With from 22 and to 6, hours 6..21 become day.
        rates.fill(night);
        std::fill(rates.begin() + to, rates.begin() + from, day);
    }
    return rates;
}
