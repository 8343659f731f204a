#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "plat/Socket.h"
#include "fmt/HncsProtocol.h"
#include "fmt/RequestFramer.h"
#include "rec/Worker.h"

namespace rec {

class NetServer;

// A control connection that has not yet sent its login request: it waits here, outside the
// sixteen session slots, and takes a slot only with that request in hand. Connections that
// never send one, send it a byte at a time, or are opened again and again therefore cannot keep
// the slots from viewers.
struct GateEntry {
    plat::Socket socket;
    plat::Ipv4Endpoint peer;
    uint64_t arrivedMs = 0;
    uint64_t order = 0;         // larger: arrived later
    bool ready = false;         // its login request is read; it waits for a slot
    bool evictionAsked = false; // a waiting session was asked to make room for it
    uint64_t readyUntilMs = 0;
    hncs::RequestFramer framer; // what was received, the login request and anything after it
    hncs::Request login;
};

// The gate's worker: one thread polls every waiting connection with non-blocking receives, ends
// those past their deadline, and hands each login request to the server for a slot. Accepted
// connections come in from the control listener's thread through a short queue.
class ControlGate : public Worker {
public:
    explicit ControlGate(NetServer& server);
    ~ControlGate() override;
    ControlGate(const ControlGate&) = delete;
    ControlGate& operator=(const ControlGate&) = delete;

    bool Begin();
    // Stops the thread and closes every waiting connection.
    void Halt();
    // From the control listener: the connection joins the gate (or is closed) on the gate's thread.
    void Admit(plat::Socket socket, const plat::Ipv4Endpoint& peer);
    // A session slot was freed: a connection that waits for one may take it.
    void SlotFreed() { Signal(); }
    int Waiting() const { return waiting_; }

protected:
    void Run() override;
    void OnStopRequest() override { Signal(); }

private:
    void Signal();
    void DrainWakeups();
    void TakeArrivals(uint64_t now);
    // Reads what arrived on the entry; false when the connection is to close.
    bool Receive(GateEntry& entry);
    // Places entries with their login request in slots, oldest first.
    void PlaceReady(uint64_t now);
    void EndExpired(uint64_t now);
    // Closes the entry. One with its login request in hand is answered first (no room, try
    // again); `failed` books a connection that never sent a whole login against its address.
    void Close(size_t index, bool failed);
    void Publish() { waiting_ = static_cast<int>(entries_.size()); }

    NetServer& server_;
    int wakeFd_ = -1;
    std::mutex arrivalsLock_;
    std::deque<GateEntry> arrivals_;
    std::atomic<bool> open_{false};
    // The gate thread's own.
    std::vector<GateEntry> entries_;
    uint64_t nextOrder_ = 1;
    std::atomic<int> waiting_{0};
};

}  // namespace rec
