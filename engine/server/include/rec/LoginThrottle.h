#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace rec {

struct LoginThrottleSettings {
    uint32_t firstDelayMs = 500;     // before the answer to a refused login
    uint32_t maxDelayMs = 2000;      // the delay doubles per failure up to this; under the viewer's 3 s
    int addressFailuresToLock = 5;   // refused logins from one address before it is locked
    int userFailuresToLock = 10;     // wrong passwords for one name, from any address
    uint32_t lockMs = 300000;        // how long a lock lasts
    uint32_t forgetMs = 900000;      // failures this old no longer count
};

// Counts refused logins per peer address and per user name, so that guessing passwords gets
// slower with every failure and stops for a while after repeated ones. A name locked by
// failures from many addresses stays open to the addresses that have logged in with it before,
// so that guessing cannot lock its owner out. All times are passed in (milliseconds of a
// monotonic clock). Thread-safe.
class LoginThrottle {
public:
    enum class LockKind { Address = 1, User = 2 };
    struct LockStarted {
        LockKind kind;
        uint32_t address;  // network order: the address of the refused login
        std::string user;
        uint32_t seconds;
    };

    explicit LoginThrottle(LoginThrottleSettings settings = {}) : settings_(settings) {}

    // True while a login of this name from this address is to be refused unchecked.
    bool Locked(uint32_t address, const std::string& user, uint64_t nowMs);
    // The wait before answering a refusal, grown by the failures counted so far for the address.
    uint32_t RefusalDelayMs(uint32_t address, uint64_t nowMs);
    // Counts a refused login; knownUser is set when the name exists (the password was wrong).
    // Returns the locks this failure started.
    std::vector<LockStarted> RecordFailure(uint32_t address, const std::string& user, bool knownUser,
                                           uint64_t nowMs);
    // A login accepted: the address's failures are forgiven and the address is trusted for the name.
    void RecordSuccess(uint32_t address, const std::string& user, uint64_t nowMs);

private:
    struct Counter {
        uint32_t address = 0;
        std::string user;  // empty for an address counter
        int failures = 0;
        uint64_t lastFailureMs = 0;
        uint64_t lockedUntilMs = 0;
    };
    struct Trusted {
        uint32_t address;
        std::string user;
    };
    static constexpr size_t kMaxCounters = 256;
    static constexpr size_t kMaxTrusted = 64;

    Counter* Find(uint32_t address, const std::string& user, uint64_t nowMs);
    Counter& FindOrAdd(uint32_t address, const std::string& user, uint64_t nowMs);
    bool IsTrusted(uint32_t address, const std::string& user) const;
    bool LockedNow(const Counter* counter, uint64_t nowMs) const {
        return counter && counter->lockedUntilMs > nowMs;
    }

    const LoginThrottleSettings settings_;
    std::mutex lock_;
    std::vector<Counter> counters_;
    std::vector<Trusted> trusted_;
};

}  // namespace rec
