#include "MinuteTicks.h"

namespace {

constexpr std::time_t kMinute = 60;

std::time_t MinuteStart(std::time_t moment)
{
    // Moments before 1970 do not occur here; the floor keeps them right all the same.
    const std::time_t start = moment - moment % kMinute;
    return start > moment ? start - kMinute : start;
}

}  // namespace

WeekTime LocalWeekTime(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    return WeekTime{local.tm_wday, local.tm_hour, local.tm_min};
}

void MinuteTicks::Start(std::time_t now)
{
    m_last = now;
}

std::vector<WeekTime> MinuteTicks::Tick(std::time_t now)
{
    // Local time zones differ from UTC by whole minutes, so local minutes start where UTC ones do.
    std::time_t first = MinuteStart(m_last) + kMinute;
    if (now < m_last || now - m_last > kMaxCatchUpMinutes * kMinute)
        first = MinuteStart(now);
    m_last = now;
    std::vector<WeekTime> minutes;
    for (std::time_t start = first; start <= now; start += kMinute)
        minutes.push_back(LocalWeekTime(start));
    return minutes;
}
