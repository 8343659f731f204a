/*
 * Converts between calendar fields and file times, which count 100-nanosecond ticks from
 * 1601-01-01, and supplies the local time through a replaceable clock. Both conversions go through
 * a day number relative to 1970 and shift it by kDaysFrom1601To1970. GetLocalTime asks whichever
 * clock SetLocalClock installed last, the real one by default.
 */
#include "plat/SystemTime.h"

#include <atomic>
#include <ctime>

namespace plat {
namespace {

constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and
    // doe 135080; 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year of the era. For z = 0, doe is
    // 135080 and (135080 - 92 + 3 - 0) / 365 gives 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

const int64_t kDaysFrom1601To1970 = -DaysFromCivil(1601, 1, 1);

class RealClock : public LocalClock {
public:
    SYSTEMTIME Now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        SYSTEMTIME t{};
        t.wYear = static_cast<uint16_t>(local.tm_year + 1900);
        t.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
        t.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
        t.wDay = static_cast<uint16_t>(local.tm_mday);
        t.wHour = static_cast<uint16_t>(local.tm_hour);
        t.wMinute = static_cast<uint16_t>(local.tm_min);
        // A leap second can show as 60; it is held at 59 to stay within the usual range.
        t.wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
        t.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
        return t;
    }
};

RealClock realClock;
std::atomic<LocalClock*> currentClock{&realClock};

}  // namespace

uint64_t SystemTimeToFileTime(const SYSTEMTIME& t) {
    // wDayOfWeek is ignored. 1970-01-01 gives 134774 days, and so 116444736000000000 ticks.
    const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) + kDaysFrom1601To1970;
    const int64_t ms = days * kMsPerDay + ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000LL + t.wMilliseconds;
    return static_cast<uint64_t>(ms * kTicksPerMs);
}

SYSTEMTIME FileTimeToSystemTime(uint64_t fileTime) {
    // Ticks below a whole millisecond are dropped.
    const int64_t ms = static_cast<int64_t>(fileTime) / kTicksPerMs;
    const int64_t days = ms / kMsPerDay;
    int64_t rest = ms % kMsPerDay;
    int year;
    unsigned month, day;
    CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    t.wHour = static_cast<uint16_t>(rest / 3600000);
    rest %= 3600000;
    t.wMinute = static_cast<uint16_t>(rest / 60000);
    rest %= 60000;
    t.wSecond = static_cast<uint16_t>(rest / 1000);
    t.wMilliseconds = static_cast<uint16_t>(rest % 1000);
    return t;
}

SYSTEMTIME GetLocalTime() { return currentClock.load(std::memory_order_acquire)->Now(); }

// The clock is not owned and must stay alive while it is installed; null brings the real clock
// back.
void SetLocalClock(LocalClock* clock) {
    currentClock.store(clock != nullptr ? clock : &realClock, std::memory_order_release);
}

ManualClock::ManualClock(const SYSTEMTIME& start) : fileTime_(SystemTimeToFileTime(start)) {}

SYSTEMTIME ManualClock::Now() {
    return FileTimeToSystemTime(std::atomic_ref<uint64_t>(fileTime_).load());
}

void ManualClock::Set(const SYSTEMTIME& time) {
    std::atomic_ref<uint64_t>(fileTime_).store(SystemTimeToFileTime(time));
}

void ManualClock::AdvanceMs(int64_t milliseconds) {
    // A negative step moves the clock back, since unsigned addition wraps around.
    std::atomic_ref<uint64_t>(fileTime_).fetch_add(static_cast<uint64_t>(milliseconds * kTicksPerMs));
}

uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

}  // namespace plat
