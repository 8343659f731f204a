#pragma once
// A channel's record schedule: the week table, the special dates, schedule-on or manual mode
// and the event records (alarm inputs, motion). The station's calls change the requested
// state at once; the capture thread takes it over once per second (TakeOverRequests), so a
// setting never changes in the middle of a recorded second.
#include <array>
#include <cstdint>

#include "Recbase.h"
#include "plat/Lock.h"
#include "plat/SystemTime.h"

namespace rec {

enum RecordStatus : int32_t {
    KVL_RECORD_STATUS_IDLE = 0,
    KVL_RECORD_STATUS_RECORDING = 1,
    KVL_RECORD_STATUS_ARMED = 2,
};

constexpr int kWeekTableSize = 7 * 24;
constexpr int kHolidayCount = 4;

struct RecordEvent {
    int32_t secondsLeft = 0;
    uint8_t type = KVL_RECORD_NONE;
};

class RecordSchedule {
public:
    using WeekTable = std::array<uint8_t, kWeekTableSize>;
    using Holidays = std::array<HolidayRecord, kHolidayCount>;

    RecordSchedule();

    // The lock guarding every field; also the lock of the channel's main-stream rate control.
    plat::Lock& Lock() const { return lock_; }

    // Station side. SetScheduleMode returns true when the mode or manual type changed.
    bool SetScheduleMode(bool scheduleOn, int manualType);
    void SetWeekTable(const uint8_t types[kWeekTableSize]);
    void SetHolidays(const HolidayRecord days[kHolidayCount]);
    // Accepts an event whose type is the type scheduled at `now`; it becomes pending with
    // `seconds` to run. Events of type none are refused. True when accepted.
    bool NotifyEvent(int type, const SYSTEMTIME& now, int seconds);

    // Capture side, once per second: the pending event starts running (replacing a running
    // one) and the requested mode and manual type become effective.
    void TakeOverRequests();
    // The type scheduled at `t`: special date, else week table; with the schedule off, normal
    // when the manual type is set, else none.
    int ScheduledType(const SYSTEMTIME& t) const;
    bool EventRunning() const;
    RecordEvent RunningEvent() const;
    // One written second of the running event's type; true when the event ran out with it.
    bool CountDownEvent();
    bool ScheduleOn() const;     // effective
    int ManualType() const;      // effective
    bool RequestedScheduleOn() const;
    int RequestedManualType() const;

private:
    mutable plat::Lock lock_;
    int32_t requestedScheduleOn_ = 1;
    int32_t requestedManualType_ = KVL_RECORD_NONE;
    int32_t scheduleOn_ = 1;
    int32_t manualType_ = KVL_RECORD_NONE;
    RecordEvent pending_;
    RecordEvent running_;
    WeekTable week_;
    Holidays holidays_{};
};

}  // namespace rec
