#pragma once
// Collects the events of one code the engine reports through its log callback, by default the
// disk faults: each its first two words (a reason and its detail word: a drive letter, or a day
// and channel), in the order they came.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Recbase.h"

namespace enginetest {

struct DiskFaultLog {
    explicit DiskFaultLog(int eventCode = KVL_LOG_DISK_FAULT) : code(eventCode) {}
    static void OnLog(void* user, int code, const void* payload, int) {
        auto* self = static_cast<DiskFaultLog*>(user);
        if (code != self->code || payload == nullptr) return;
        int32_t words[2];
        std::memcpy(words, payload, sizeof words);
        std::lock_guard guard(self->lock);
        self->faults.push_back({words[0], words[1]});
    }
    std::vector<std::pair<int, int>> Faults() {
        std::lock_guard guard(lock);
        return faults;
    }
    std::vector<int> Reasons() {
        std::vector<int> reasons;
        for (const auto& fault : Faults()) reasons.push_back(fault.first);
        return reasons;
    }
    const int code;
    std::mutex lock;
    std::vector<std::pair<int, int>> faults;
};

}  // namespace enginetest
