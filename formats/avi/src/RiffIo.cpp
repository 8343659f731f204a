/*
 * Stores a SYSTEMTIME as sixteen bytes and reads it back; both functions must list the fields in
 * the same order, or a written time would come back scrambled.
 */
#include "fmt/RiffIo.h"

namespace rec::riff {

void PutSystemTime(uint8_t* at, const SYSTEMTIME& time) {
    const uint16_t fields[] = {time.wYear,   time.wMonth,  time.wDayOfWeek, time.wDay,
                               time.wHour,   time.wMinute, time.wSecond,    time.wMilliseconds};
    for (uint16_t field : fields) {
        // The low byte goes first: 2026 is 0x07EA and becomes EA 07.
        Put16(at, field);
        at += 2;
    }
}

SYSTEMTIME GetSystemTime(const uint8_t* at) {
    SYSTEMTIME time{};
    uint16_t* fields[] = {&time.wYear,   &time.wMonth,  &time.wDayOfWeek, &time.wDay,
                          &time.wHour,   &time.wMinute, &time.wSecond,    &time.wMilliseconds};
    for (uint16_t* field : fields) {
        *field = Get16(at);
        at += 2;
    }
    return time;
}

}  // namespace rec::riff
