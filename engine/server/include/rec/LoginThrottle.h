#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "rec/FailureLedger.h"
#include "rec/TrustedLogins.h"

namespace rec {

struct LoginThrottleSettings {
    uint32_t firstDelayMs = 500;     // before the answer to a refused login
    uint32_t maxDelayMs = 2000;      // the delay doubles per failure up to this; under the viewer's 3 s
    int addressFailuresToLock = 5;   // refused logins from one address before it is locked
    uint32_t lockMs = 300000;        // how long an address lock lasts
    uint32_t forgetMs = 900000;      // failures this old no longer count
    // Wrong passwords for one name, from any address, after which that name's password checks
    // are spaced out: the first gap, doubled per further wrong password up to the longest. The
    // longest stays under the viewer's 3 s reconnect wait.
    int userFailuresToSlow = 10;
    uint32_t userFirstGapMs = 250;
    uint32_t userMaxGapMs = 2000;
    // A login waits at most this long for its turn; then it is answered that the name's checks
    // are held off, with the wait to try again. Under the viewer's 3 s reconnect wait.
    uint32_t userTurnWaitMs = 2500;
    // The addresses that logged in, kept across restarts (native path; empty: in memory only).
    std::string trustedFile = "NetTrusted.txt";
};

// Counts refused logins per peer address and per user name. An address gets slower answers
// with every failure and is locked for a while after repeated ones. A name guessed at from
// anywhere is never locked, since that would lock its owner out: its password checks are spaced
// out instead, one at a time, so guessing it gets no faster with more addresses; a login from an
// address and /24 that have not failed goes first, and no login waits longer than a bound, after
// which it is answered that it may try again. Addresses that logged in with a name before are
// not held up for it. Every refusal is also counted in the failure ledger that ranks
// connections for room at the control port. Times are milliseconds of a monotonic clock, passed
// in. Thread-safe.
class LoginThrottle {
public:
    enum class Refusal { UnknownName, WrongPassword, Disabled };
    enum class EventKind { AddressLocked = 1, UserSlowed = 2 };
    enum class Turn { Taken, Ended, TimedOut };
    struct Event {
        EventKind kind;
        uint32_t address;  // network order: the address of the refused login
        std::string user;  // empty unless the name is one of the station's users
        uint32_t value;    // seconds of the address lock; wrong passwords counted for the name
    };

    explicit LoginThrottle(LoginThrottleSettings settings = {}, TrustedLogins::Reporter reporter = {});

    // Reads the trusted addresses (once; the server calls it when it starts).
    void LoadTrusted();
    // True while logins from this address are to be refused unchecked.
    bool Locked(uint32_t address, uint64_t nowMs);
    // Seconds left of the address's lock, rounded up (0: not locked).
    uint32_t LockSecondsLeft(uint32_t address, uint64_t nowMs);
    // The wait before answering a refusal, grown by the failures counted so far for the address.
    uint32_t RefusalDelayMs(uint32_t address, uint64_t nowMs);
    // Waits for the turn of a login of an existing name to have its password checked: at once
    // while the name has few recent wrong passwords, or from an address that logged in with it
    // before; otherwise one check per gap, the waiting login whose address, then /24, has the
    // fewest failures first, the earliest of those. Ended, without a turn, once `ended` answers
    // true (asked every few ms); TimedOut after userTurnWaitMs of the clock.
    Turn AwaitCheck(uint32_t address, const std::string& user, const std::function<uint64_t()>& clock,
                    const std::function<bool()>& ended);
    // Counts a refused login. Returns the events it started.
    std::vector<Event> RecordFailure(uint32_t address, const std::string& user, Refusal refusal, uint64_t nowMs);
    // A login accepted: the address's failures are forgiven and the address is trusted for the name.
    void RecordSuccess(uint32_t address, const std::string& user, uint64_t nowMs);
    // The gap now kept between two password checks of the name (0: none).
    uint32_t CheckGapMs(const std::string& user, uint64_t nowMs);
    // Logins waiting for their turn now.
    size_t WaitingLogins();
    FailureLedger& Ledger() { return ledger_; }

private:
    struct Counter {
        uint32_t address = 0;
        std::string user;  // empty for an address counter
        int failures = 0;
        uint64_t lastFailureMs = 0;
        uint64_t lockedUntilMs = 0;
        uint64_t lastCheckMs = 0;  // name counters: when the last spaced-out check began
    };
    struct Waiter {
        uint64_t ticket;
        uint32_t address;
        std::string user;
    };
    static constexpr size_t kMaxCounters = 256;

    Counter* Find(uint32_t address, const std::string& user, uint64_t nowMs);
    Counter& FindOrAdd(uint32_t address, const std::string& user, uint64_t nowMs);
    uint32_t GapFor(const Counter* counter) const;
    int AddressFailures(uint32_t address, uint64_t nowMs);
    // Whether the waiter may be checked now; if so the name's gap starts again.
    bool TakeTurn(const Waiter& waiter, uint64_t nowMs);
    void Withdraw(uint64_t ticket);

    const LoginThrottleSettings settings_;
    std::mutex lock_;
    std::condition_variable turnTaken_;
    std::vector<Counter> counters_;
    std::vector<Waiter> waiting_;
    uint64_t nextTicket_ = 1;
    TrustedLogins trusted_;
    FailureLedger ledger_;
};

}  // namespace rec
