#include "rec/LoginThrottle.h"

#include <algorithm>
#include <chrono>

namespace rec {
namespace {

// How often a waiting login looks again at its turn and at its connection.
constexpr auto kWaitPoll = std::chrono::milliseconds(20);

}  // namespace

LoginThrottle::LoginThrottle(LoginThrottleSettings settings, TrustedLogins::Reporter reporter)
    : settings_(std::move(settings)), trusted_(settings_.trustedFile, std::move(reporter)), ledger_(settings_.forgetMs) {}

void LoginThrottle::LoadTrusted() { trusted_.Load(); }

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
    // Bounded, and per kind, so that failures from many addresses cannot push a name's count
    // out. The entry that failed longest ago and holds no lock goes, or failing that the one
    // whose lock ends first.
    const bool isName = !user.empty();
    const auto sameKind = [isName](const Counter& c) { return c.user.empty() != isName; };
    if (static_cast<size_t>(std::count_if(counters_.begin(), counters_.end(), sameKind)) >= kMaxCounters) {
        auto victim = counters_.end();
        for (auto it = counters_.begin(); it != counters_.end(); ++it) {
            if (!sameKind(*it)) continue;
            if (victim == counters_.end()) {
                victim = it;
                continue;
            }
            const bool aLocked = it->lockedUntilMs > nowMs, bLocked = victim->lockedUntilMs > nowMs;
            const bool earlier = aLocked != bLocked ? !aLocked
                                 : aLocked         ? it->lockedUntilMs < victim->lockedUntilMs
                                                   : it->lastFailureMs < victim->lastFailureMs;
            if (earlier) victim = it;
        }
        counters_.erase(victim);
    }
    counters_.push_back({address, user, 0, nowMs, 0, 0});
    return counters_.back();
}

uint32_t LoginThrottle::GapFor(const Counter* counter) const {
    if (!counter || counter->failures < settings_.userFailuresToSlow) return 0;
    uint64_t gap = settings_.userFirstGapMs;
    for (int i = settings_.userFailuresToSlow; i < counter->failures && gap < settings_.userMaxGapMs; ++i) gap *= 2;
    return static_cast<uint32_t>(std::min<uint64_t>(gap, settings_.userMaxGapMs));
}

int LoginThrottle::AddressFailures(uint32_t address, uint64_t nowMs) {
    const Counter* counter = Find(address, {}, nowMs);
    return counter ? counter->failures : 0;
}

bool LoginThrottle::Locked(uint32_t address, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    const Counter* counter = Find(address, {}, nowMs);
    return counter && counter->lockedUntilMs > nowMs;
}

uint32_t LoginThrottle::LockSecondsLeft(uint32_t address, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    const Counter* counter = Find(address, {}, nowMs);
    if (!counter || counter->lockedUntilMs <= nowMs) return 0;
    return static_cast<uint32_t>((counter->lockedUntilMs - nowMs + 999) / 1000);
}

uint32_t LoginThrottle::RefusalDelayMs(uint32_t address, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    const int failures = AddressFailures(address, nowMs);
    uint64_t delay = settings_.firstDelayMs;
    for (int i = 0; i < failures && delay < settings_.maxDelayMs; ++i) delay *= 2;
    return static_cast<uint32_t>(std::min<uint64_t>(delay, settings_.maxDelayMs));
}

uint32_t LoginThrottle::CheckGapMs(const std::string& user, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    return GapFor(Find(0, user, nowMs));
}

size_t LoginThrottle::WaitingLogins() {
    std::lock_guard guard(lock_);
    return waiting_.size();
}

bool LoginThrottle::TakeTurn(const Waiter& waiter, uint64_t nowMs) {
    Counter* name = Find(0, waiter.user, nowMs);
    const uint32_t gap = GapFor(name);
    if (gap == 0) return true;
    if (nowMs < name->lastCheckMs + gap) return false;
    // Of the logins waiting for this name, the one whose address, then /24, has the fewest
    // failures goes first, the earliest of those: a guesser's addresses and networks collect
    // failures, an owner's fresh address has none, so it is not kept behind them.
    const Waiter* first = nullptr;
    FailureLedger::Standing firstStanding;
    for (const Waiter& other : waiting_) {
        if (other.user != waiter.user) continue;
        const FailureLedger::Standing standing = ledger_.Of(other.address, nowMs);
        if (!first || standing < firstStanding || (standing == firstStanding && other.ticket < first->ticket)) {
            first = &other;
            firstStanding = standing;
        }
    }
    if (first && first->ticket != waiter.ticket) return false;
    name->lastCheckMs = nowMs;
    return true;
}

void LoginThrottle::Withdraw(uint64_t ticket) {
    std::erase_if(waiting_, [ticket](const Waiter& w) { return w.ticket == ticket; });
    turnTaken_.notify_all();
}

LoginThrottle::Turn LoginThrottle::AwaitCheck(uint32_t address, const std::string& user,
                                              const std::function<uint64_t()>& clock,
                                              const std::function<bool()>& ended) {
    if (trusted_.Contains(address, user)) return Turn::Taken;
    std::unique_lock guard(lock_);
    const Waiter waiter{nextTicket_++, address, user};
    waiting_.push_back(waiter);
    const uint64_t since = clock();
    for (;;) {
        const uint64_t now = clock();
        if (TakeTurn(waiter, now)) {
            Withdraw(waiter.ticket);
            return Turn::Taken;
        }
        if (now - since >= settings_.userTurnWaitMs) {
            Withdraw(waiter.ticket);
            return Turn::TimedOut;
        }
        turnTaken_.wait_for(guard, kWaitPoll);
        // Asked without the lock: it may look at the connection.
        guard.unlock();
        const bool gone = ended();
        guard.lock();
        if (gone) {
            Withdraw(waiter.ticket);
            return Turn::Ended;
        }
    }
}

std::vector<LoginThrottle::Event> LoginThrottle::RecordFailure(uint32_t address, const std::string& user,
                                                               Refusal refusal, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    std::vector<Event> started;
    ledger_.Record(address, nowMs);
    // What a stranger typed is never passed on: a password typed into the name field would
    // land in the event log.
    const std::string knownName = refusal == Refusal::UnknownName ? std::string() : user;
    Counter& byAddress = FindOrAdd(address, {}, nowMs);
    if (byAddress.lockedUntilMs <= nowMs) {  // refusals during a lock do not prolong it
        byAddress.lastFailureMs = nowMs;
        if (++byAddress.failures >= settings_.addressFailuresToLock) {
            byAddress.failures = 0;
            byAddress.lockedUntilMs = nowMs + settings_.lockMs;
            started.push_back({EventKind::AddressLocked, address, knownName, (settings_.lockMs + 999) / 1000});
        }
    }
    // Only wrong passwords of existing names count per name: the address counter covers the
    // rest, and names that do not exist would only fill the table.
    if (refusal == Refusal::WrongPassword && !user.empty()) {
        Counter& byName = FindOrAdd(0, user, nowMs);
        byName.lastFailureMs = nowMs;
        if (++byName.failures == settings_.userFailuresToSlow) {
            started.push_back({EventKind::UserSlowed, address, user, static_cast<uint32_t>(byName.failures)});
        }
    }
    return started;
}

void LoginThrottle::RecordSuccess(uint32_t address, const std::string& user, uint64_t nowMs) {
    {
        std::lock_guard guard(lock_);
        Counter* counter = Find(address, {}, nowMs);
        if (counter && counter->lockedUntilMs <= nowMs) counter->failures = 0;
    }
    ledger_.Forgive(address);
    trusted_.Add(address, user);  // may write its file: outside the lock
}

}  // namespace rec
