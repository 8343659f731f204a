#pragma once
#include <cstdint>

// Local calendar time in the eight 16-bit fields that travel on the wire and into files.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;  // 0 = Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

namespace plat {

// A time from its calendar fields; the day of week is left 0.
constexpr SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                    int milliseconds = 0) {
    return SYSTEMTIME{static_cast<uint16_t>(year), static_cast<uint16_t>(month), 0, static_cast<uint16_t>(day),
                      static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
                      static_cast<uint16_t>(milliseconds)};
}

// 100-nanosecond units since 1601-01-01 00:00, proleptic Gregorian, fields taken as they are
// (no time-zone shift). The day of week is ignored.
uint64_t SystemTimeToFileTime(const SYSTEMTIME& time);
// The inverse; fills the day of week.
SYSTEMTIME FileTimeToSystemTime(uint64_t fileTime);

// The local clock the engine and the station read. The real one by default; tests install
// their own so hours of schedule run in seconds.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    virtual SYSTEMTIME Now() = 0;
};

SYSTEMTIME GetLocalTime();
// Installs a clock (null restores the real one). The clock must outlive its use.
void SetLocalClock(LocalClock* clock);

// A clock that stands still until told to move; safe to use from several threads.
class ManualClock : public LocalClock {
public:
    explicit ManualClock(const SYSTEMTIME& start);
    SYSTEMTIME Now() override;
    void Set(const SYSTEMTIME& time);
    void AdvanceMs(int64_t milliseconds);

private:
    alignas(8) uint64_t fileTime_;
};

// Milliseconds on a clock that never steps back, for pacing and time-outs.
uint64_t MonotonicMs();

}  // namespace plat
