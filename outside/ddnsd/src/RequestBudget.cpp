/*
 * Grants each address a limited number of requests per sliding window: Take keeps the times of
 * granted requests, drops those that have aged out and refuses when the rest fill the budget.
 */
#include "ddnsd/RequestBudget.h"

#include <algorithm>

namespace ddnsd {
namespace {

// Addresses remembered at most; beyond it those whose window has passed are forgotten.
constexpr size_t kMostAddressesKept = 4096;

}  // namespace

// A negative count would become a huge size_t, so it is raised to 0, which refuses every request.
RequestBudget::RequestBudget(int requestsPerWindow, int64_t windowSeconds)
    : perWindow_(static_cast<size_t>(std::max(requestsPerWindow, 0))), windowSeconds_(std::max<int64_t>(windowSeconds, 1)) {}

bool RequestBudget::Take(uint32_t address, int64_t nowSeconds) {
    if (taken_.size() >= kMostAddressesKept && !taken_.count(address)) Forget(nowSeconds);
    std::deque<int64_t>& times = taken_[address];
    while (!times.empty() && nowSeconds - times.front() >= windowSeconds_) times.pop_front();
    // A refused request is not recorded, so retrying does not prolong the wait.
    if (times.size() >= perWindow_) return false;
    times.push_back(nowSeconds);
    return true;
}

void RequestBudget::Forget(int64_t nowSeconds) {
    for (auto it = taken_.begin(); it != taken_.end();) {
        // Times are appended as they come, so the last one decides for the whole queue.
        const bool passed = it->second.empty() || nowSeconds - it->second.back() >= windowSeconds_;
        it = passed ? taken_.erase(it) : std::next(it);
    }
}

}  // namespace ddnsd
