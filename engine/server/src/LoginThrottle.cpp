#include "rec/LoginThrottle.h"

#include <algorithm>

namespace rec {

LoginThrottle::Counter* LoginThrottle::Find(uint32_t address, const std::string& user, uint64_t nowMs) {
    for (Counter& counter : counters_) {
        if (counter.address != address || counter.user != user) continue;
        // An old count without a running lock starts again from nothing.
        if (counter.lockedUntilMs <= nowMs && nowMs - counter.lastFailureMs >= settings_.forgetMs) {
            counter.failures = 0;
        }
        return &counter;
    }
    return nullptr;
}

LoginThrottle::Counter& LoginThrottle::FindOrAdd(uint32_t address, const std::string& user, uint64_t nowMs) {
    if (Counter* found = Find(address, user, nowMs)) return *found;
    if (counters_.size() >= kMaxCounters) {
        // The table is bounded: the entry that failed longest ago and holds no lock goes, or
        // failing that the one whose lock ends first.
        auto victim = std::min_element(counters_.begin(), counters_.end(), [nowMs](const Counter& a, const Counter& b) {
            const bool aLocked = a.lockedUntilMs > nowMs, bLocked = b.lockedUntilMs > nowMs;
            if (aLocked != bLocked) return !aLocked;
            return aLocked ? a.lockedUntilMs < b.lockedUntilMs : a.lastFailureMs < b.lastFailureMs;
        });
        counters_.erase(victim);
    }
    counters_.push_back({address, user, 0, nowMs, 0});
    return counters_.back();
}

bool LoginThrottle::IsTrusted(uint32_t address, const std::string& user) const {
    return std::any_of(trusted_.begin(), trusted_.end(),
                       [&](const Trusted& t) { return t.address == address && t.user == user; });
}

bool LoginThrottle::Locked(uint32_t address, const std::string& user, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    if (LockedNow(Find(address, {}, nowMs), nowMs)) return true;
    return !user.empty() && LockedNow(Find(0, user, nowMs), nowMs) && !IsTrusted(address, user);
}

uint32_t LoginThrottle::RefusalDelayMs(uint32_t address, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    const Counter* counter = Find(address, {}, nowMs);
    const int failures = counter ? counter->failures : 0;
    uint64_t delay = settings_.firstDelayMs;
    for (int i = 0; i < failures && delay < settings_.maxDelayMs; ++i) delay *= 2;
    return static_cast<uint32_t>(std::min<uint64_t>(delay, settings_.maxDelayMs));
}

std::vector<LoginThrottle::LockStarted> LoginThrottle::RecordFailure(uint32_t address, const std::string& user,
                                                                     bool knownUser, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    std::vector<LockStarted> started;
    auto count = [&](Counter& counter, int limit, LockKind kind) {
        if (counter.lockedUntilMs > nowMs) return;  // refusals during a lock do not prolong it
        counter.lastFailureMs = nowMs;
        if (++counter.failures < limit) return;
        counter.failures = 0;
        counter.lockedUntilMs = nowMs + settings_.lockMs;
        started.push_back({kind, address, user, (settings_.lockMs + 999) / 1000});
    };
    count(FindOrAdd(address, {}, nowMs), settings_.addressFailuresToLock, LockKind::Address);
    // Names that do not exist are not counted: the address counter already covers them, and
    // they would only fill the table.
    if (knownUser && !user.empty()) count(FindOrAdd(0, user, nowMs), settings_.userFailuresToLock, LockKind::User);
    return started;
}

void LoginThrottle::RecordSuccess(uint32_t address, const std::string& user, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    if (Counter* counter = Find(address, {}, nowMs); counter && counter->lockedUntilMs <= nowMs) counter->failures = 0;
    if (user.empty() || IsTrusted(address, user)) return;
    if (trusted_.size() >= kMaxTrusted) trusted_.erase(trusted_.begin());
    trusted_.push_back({address, user});
}

}  // namespace rec
