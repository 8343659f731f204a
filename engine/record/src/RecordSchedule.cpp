/*
 * Decides what type of recording an hour calls for and counts down a running event. Mode changes
 * and accepted events are first stored as requests, and TakeOverRequests makes them active, so
 * between two calls of it the mode stays the same; the week table and special dates apply at once.
 * NotifyEvent calls ScheduledType while it holds lock_, so the lock must allow its owner to take
 * it again.
 */
#include "rec/RecordSchedule.h"

#include <cstring>

namespace rec {

RecordSchedule::RecordSchedule() { week_.fill(KVL_RECORD_NORMAL); }

bool RecordSchedule::SetScheduleMode(bool scheduleOn, int manualType) {
    plat::ScopedLock hold(lock_);
    const bool changed = (scheduleOn ? 1 : 0) != requestedScheduleOn_ || manualType != requestedManualType_;
    requestedScheduleOn_ = scheduleOn ? 1 : 0;
    // While the schedule is being switched on, the manual type passed in is not stored and the
    // earlier one stays.
    if (!scheduleOn) requestedManualType_ = manualType;
    return changed;
}

void RecordSchedule::SetWeekTable(const uint8_t types[kWeekTableSize]) {
    plat::ScopedLock hold(lock_);
    std::memcpy(week_.data(), types, week_.size());
}

void RecordSchedule::SetHolidays(const HolidayRecord days[kHolidayCount]) {
    plat::ScopedLock hold(lock_);
    for (int i = 0; i < kHolidayCount; ++i) holidays_[static_cast<size_t>(i)] = days[i];
}

bool RecordSchedule::NotifyEvent(int type, const SYSTEMTIME& now, int seconds) {
    plat::ScopedLock hold(lock_);
    // An event of type none would record a file of type none; there is nothing to record.
    if (type == KVL_RECORD_NONE || type != ScheduledType(now)) return false;
    pending_ = {seconds, static_cast<uint8_t>(type)};
    return true;
}

void RecordSchedule::TakeOverRequests() {
    plat::ScopedLock hold(lock_);
    manualType_ = requestedManualType_;
    // A new event replaces the running one: with 2 seconds left and a new event of 4, the count is
    // 4, not 6.
    if (pending_.secondsLeft > 0) {
        running_ = pending_;
        pending_ = {};
    }
    if (requestedScheduleOn_ != scheduleOn_) {
        if (requestedScheduleOn_) {
            manualType_ = KVL_RECORD_NONE;
        } else {
            pending_ = {};
        }
        scheduleOn_ = requestedScheduleOn_;
    }
}

int RecordSchedule::ScheduledType(const SYSTEMTIME& t) const {
    plat::ScopedLock hold(lock_);
    // With the schedule off, any manual type but none records as normal, so motion and alarm
    // events are refused then.
    if (!scheduleOn_) return manualType_ != KVL_RECORD_NONE ? KVL_RECORD_NORMAL : KVL_RECORD_NONE;
    const int hour = t.wHour < 24 ? t.wHour : 0;
    for (const HolidayRecord& day : holidays_) {
        // The first matching date decides for the whole day, also where its hour says none.
        if (day.used && day.year == t.wYear && day.month == t.wMonth && day.day == t.wDay) return day.hourTypes[hour];
    }
    const int dayOfWeek = t.wDayOfWeek < 7 ? t.wDayOfWeek : 0;
    return week_[static_cast<size_t>(dayOfWeek * 24 + hour)];
}

bool RecordSchedule::EventRunning() const {
    plat::ScopedLock hold(lock_);
    return running_.secondsLeft > 0;
}

RecordEvent RecordSchedule::RunningEvent() const {
    plat::ScopedLock hold(lock_);
    return running_;
}

// True just in the call that reaches zero: from 2 seconds left, three calls give false, true,
// false.
bool RecordSchedule::CountDownEvent() {
    plat::ScopedLock hold(lock_);
    if (running_.secondsLeft <= 0) return false;
    return --running_.secondsLeft == 0;
}

bool RecordSchedule::ScheduleOn() const {
    plat::ScopedLock hold(lock_);
    return scheduleOn_ != 0;
}

int RecordSchedule::ManualType() const {
    plat::ScopedLock hold(lock_);
    return manualType_;
}

// May differ from ScheduleOn until TakeOverRequests has run.
bool RecordSchedule::RequestedScheduleOn() const {
    plat::ScopedLock hold(lock_);
    return requestedScheduleOn_ != 0;
}

int RecordSchedule::RequestedManualType() const {
    plat::ScopedLock hold(lock_);
    return requestedManualType_;
}

}  // namespace rec
