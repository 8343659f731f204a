#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace rec {

// What each address, and each /24, has failed at the control port lately: logins refused,
// logins that were no protocol, and connections that never sent a login. Counts, not holdings:
// a host that keeps failing stays marked after its connections close, so a newcomer that has
// not failed is told apart from it even when both hold one connection. Old failures are
// forgotten. Bounded; thread-safe. Addresses are IPv4 in network order, times milliseconds of a
// monotonic clock, passed in.
class FailureLedger {
public:
    struct Standing {
        int address = 0;  // failures of the address
        int subnet = 0;   // failures of its /24, the address's own included
        auto operator<=>(const Standing&) const = default;
    };

    explicit FailureLedger(uint64_t forgetMs = 900000) : forgetMs_(forgetMs) {}

    void Record(uint32_t address, uint64_t nowMs);
    // A login accepted: the address's own failures are forgiven (its /24 keeps its count).
    void Forgive(uint32_t address);
    Standing Of(uint32_t address, uint64_t nowMs);

    static uint32_t SubnetOf(uint32_t address);

private:
    struct Count {
        uint32_t key = 0;
        int failures = 0;
        uint64_t lastMs = 0;
    };
    static constexpr size_t kMaxEntries = 4096;

    int Look(std::vector<Count>& table, uint32_t key, uint64_t nowMs);
    void Add(std::vector<Count>& table, uint32_t key, uint64_t nowMs);

    const uint64_t forgetMs_;
    std::mutex lock_;
    std::vector<Count> addresses_;
    std::vector<Count> subnets_;
};

}  // namespace rec
