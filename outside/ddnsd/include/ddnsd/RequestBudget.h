#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace ddnsd {

// How many requests of one kind each sender address may make in a sliding window: a token
// count per address that refills as the window slides. Not thread-safe: the caller serialises.
class RequestBudget {
public:
    RequestBudget(int requestsPerWindow, int64_t windowSeconds);

    // True, and counted, when the address has a request left in the window ending now.
    bool Take(uint32_t address, int64_t nowSeconds);

private:
    void Forget(int64_t nowSeconds);

    const size_t perWindow_;
    const int64_t windowSeconds_;
    std::unordered_map<uint32_t, std::deque<int64_t>> taken_;  // the times of each address's requests
};

}  // namespace ddnsd
