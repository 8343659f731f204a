#pragma once
// Collects the disk faults the engine reports through its log callback: each a reason and its
// detail word (a drive letter, or a day and channel), in the order they came.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Recbase.h"

namespace enginetest {

struct DiskFaultLog {
    static void OnLog(void* user, int code, const void* payload, int) {
        if (code != KVL_LOG_DISK_FAULT || payload == nullptr) return;
        auto* self = static_cast<DiskFaultLog*>(user);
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
    std::mutex lock;
    std::vector<std::pair<int, int>> faults;
};

}  // namespace enginetest
