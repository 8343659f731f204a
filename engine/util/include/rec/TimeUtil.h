#pragma once
#include <cstdint>

#include "plat/SystemTime.h"

namespace rec {

// Divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);

// out = time + ms milliseconds. Carries at most one day (callers add at most one record file
// length, 30 minutes); the day of week of out is left as it was in time.
void AddMilliseconds(SYSTEMTIME& out, const SYSTEMTIME& time, int32_t ms);

// -1, 0 or 1 by a 32-bit key of year (mod 64, right for 2000..2063) down to the second;
// milliseconds break a tie only when withMilliseconds is nonzero.
int CompareTimes(const SYSTEMTIME& a, const SYSTEMTIME& b, int withMilliseconds);

// Milliseconds from b to a by time of day only; a is taken to be at most one day after b,
// so a difference across midnight comes out positive.
int32_t DiffMilliseconds(const SYSTEMTIME& a, const SYSTEMTIME& b);

// Seconds from b to a through the low 32 bits of the two file times, truncated; right only for
// differences under 214 seconds. enabled 0 gives INT32_MAX.
int32_t DiffSeconds(const SYSTEMTIME& a, const SYSTEMTIME& b, int enabled);

}  // namespace rec
