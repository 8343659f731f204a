/*
 * Counts failures per address and per /24 network for callers that compare standings. Each failure
 * goes into both tables under one lock, which the table helpers expect to be held already. A count
 * lapses once forgetMs_ has passed since its last failure.
 */
#include "rec/FailureLedger.h"

#include <arpa/inet.h>

#include <algorithm>

namespace rec {

// Addresses are in network order, so the mask is converted too: a.b.c.d gives a.b.c.0.
uint32_t FailureLedger::SubnetOf(uint32_t address) { return address & htonl(0xFFFFFF00u); }

int FailureLedger::Look(std::vector<Count>& table, uint32_t key, uint64_t nowMs) {
    for (Count& count : table) {
        if (count.key != key) continue;
        if (nowMs - count.lastMs >= forgetMs_) count.failures = 0;
        return count.failures;
    }
    return 0;
}

void FailureLedger::Add(std::vector<Count>& table, uint32_t key, uint64_t nowMs) {
    for (Count& count : table) {
        if (count.key != key) continue;
        // A lapsed count restarts, so this failure makes it 1.
        if (nowMs - count.lastMs >= forgetMs_) count.failures = 0;
        ++count.failures;
        count.lastMs = nowMs;
        return;
    }
    // Full: the entry that failed longest ago makes room.
    if (table.size() >= kMaxEntries) {
        table.erase(std::min_element(table.begin(), table.end(),
                                     [](const Count& a, const Count& b) { return a.lastMs < b.lastMs; }));
    }
    table.push_back({key, 1, nowMs});
}

void FailureLedger::Record(uint32_t address, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    Add(addresses_, address, nowMs);
    Add(subnets_, SubnetOf(address), nowMs);
}

// The network's count stays, so one successful login does not clear its neighbours' failures.
void FailureLedger::Forgive(uint32_t address) {
    std::lock_guard guard(lock_);
    std::erase_if(addresses_, [address](const Count& count) { return count.key == address; });
}

FailureLedger::Standing FailureLedger::Of(uint32_t address, uint64_t nowMs) {
    std::lock_guard guard(lock_);
    return {Look(addresses_, address, nowMs), Look(subnets_, SubnetOf(address), nowMs)};
}

}  // namespace rec
