#pragma once
#include <array>
#include <cstdint>
#include <mutex>

#include "Recbase.h"
#include "rec/Worker.h"

namespace rec {

// Carries the engine's log events from the threads where they happen to the station's log
// callback, one at a time and in posting order, on a thread of its own, so that no posting
// thread (board frames, disk check, network) ever runs station code.
class LogQueue : public Worker {
public:
    static constexpr int kEntries = 256;
    static constexpr int kEntryBytes = 512;
    static constexpr int kMaxPayload = kEntryBytes - 4;

    LogQueue() = default;
    ~LogQueue() override;

    // Copies at most kMaxPayload bytes; drops the event when kEntries are pending.
    void Post(int32_t code, const void* payload, int length);
    void SetCallback(KvlLogCallBack fn, void* user);

    int Pending();

protected:
    void Run() override;

private:
    struct Entry {
        int32_t code;
        uint8_t payload[kMaxPayload];
    };
    static_assert(sizeof(Entry) == kEntryBytes);

    plat::Lock ringLock_;
    std::array<Entry, kEntries> ring_{};
    int pending_ = 0;
    int oldest_ = 0;

    std::mutex callbackMutex_;
    KvlLogCallBack callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace rec
