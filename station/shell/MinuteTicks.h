#pragma once

#include <ctime>
#include <vector>

#include "StationPages.h"

// The local minutes that a repeating one-minute timer has reached since its previous tick. Such
// a timer drifts: now and then a tick comes a little over a minute after the one before, and a
// test of the tick's own minute alone would then skip a minute, and with it a timed reboot or
// power-off set for it. A tick here yields every minute whose start the clock passed since the
// previous tick (or since Start), oldest first. After a gap of more than a few minutes, or a clock
// set back, only the tick's own minute counts: a clock that is set never sets off the timed
// actions of all the minutes it jumped over.
class MinuteTicks {
public:
    static constexpr int kMaxCatchUpMinutes = 5;

    // The timer starts now: the first tick yields the minutes begun after this moment.
    void Start(std::time_t now);
    // The minutes reached from the previous tick (excluded) to now (included), in local time.
    std::vector<WeekTime> Tick(std::time_t now);

private:
    std::time_t m_last = 0;
};

// The local day of week, hour and minute of a moment.
WeekTime LocalWeekTime(std::time_t moment);
