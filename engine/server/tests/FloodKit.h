#pragma once
// Hostile peers for the control port from many loopback addresses (127.x.y.z), a live feed for
// channel 0, and a viewer's whole way in, shared by the flood tests and the gate benchmark.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestKit.h"

namespace servertest {

// What one hostile connection does once connected; each is opened again as soon as it closes.
enum class Hog {
    Silent,       // never sends
    ByteAtATime,  // sends a login a byte every 100 ms
    WrongLogin,   // sends a login with a wrong password and waits for its answer
    UnknownName,  // sends a login with a name that is no user's, and connects again 100 ms later
};

struct FloodSource {
    std::string address;  // dotted, a loopback address
    Hog hog;
};

// n addresses in each of the /24s 127.<first>.0.0 .. 127.<first + subnets - 1>.0.0, numbered
// from .1, their hogs taken in turn from `hogs`.
std::vector<FloodSource> FloodSources(int firstSubnet, int subnets, int perSubnet, const std::vector<Hog>& hogs);

class ControlFlood {
public:
    ControlFlood(uint16_t port, std::vector<FloodSource> sources, int socketsPerSource, int threads = 2);
    ~ControlFlood();
    ControlFlood(const ControlFlood&) = delete;
    ControlFlood& operator=(const ControlFlood&) = delete;
    uint64_t Connects() const { return connects_; }

private:
    struct Held {
        plat::Socket socket;
        FloodSource source;
        size_t sent = 0;
        uint64_t lastSendMs = 0;
    };
    void Hold(int part, int parts);

    const uint16_t port_;
    const std::vector<FloodSource> sources_;
    const int socketsPerSource_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> connects_{0};
    std::vector<std::thread> threads_;
};

// Feeds channel 0 with pictures, as a capture thread would, and counts how late its sends run.
class LiveFeed {
public:
    explicit LiveFeed(rec::NetServer& server, uint32_t intervalMs = 20);
    ~LiveFeed();
    uint64_t Sent() const { return sent_; }
    uint64_t LongestSendUs() const { return longestSendUs_; }

private:
    void Feed();
    rec::NetServer& server_;
    const uint32_t intervalMs_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> longestSendUs_{0};
    std::thread thread_;
};

// A viewer's whole way in from `source`, with the viewer's own waits (6 s for each answer):
// login, transport connection, live open, one live picture, logout. waitedMs: until the picture.
// why: the step that failed.
bool ViewerGetsLiveVideo(ServerFixture& fixture, const std::string& source, uint64_t* waitedMs = nullptr,
                         std::string* why = nullptr);

}  // namespace servertest
