/*
 * Plays the server end of two TCP connections inside the test process, so the client is exercised
 * over real sockets. Two threads start with the object: one serves a control session at a time,
 * splits what it receives into requests, records each and answers from the configuration; the
 * other accepts transport connections and keeps the newest for the test to write to. The test's
 * thread reads the records and steers both threads through one mutex and one condition variable.
 * Stop, which the destructor also calls, wakes and joins both threads.
 */
#pragma once
// A station speaking the control protocol and the transport stream from their message layouts,
// for the client's tests: it answers logins, live opens, searches and playback starts as
// configured, records every request, and sends whatever a test puts on the transport stream.
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "channels/ViewerDefs.h"
#include "plat/SystemTime.h"
#include "plat/Tcp.h"
#include "plat/testing/WaitFor.h"

namespace kvl::testing {

// The bytes include the 12-byte header, so the first field after it is at offset 12.
struct StationRequest {
    int32_t messageClass = 0;
    int32_t command = 0;
    std::vector<uint8_t> bytes;
    // A field beyond the end reads as 0, so a test can call this on the empty request that WaitFor
    // returns at its deadline.
    int32_t Int(size_t offset) const { return offset + 4 <= bytes.size() ? GetLe32(bytes.data() + offset) : 0; }
    uint16_t U16(size_t offset) const { return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8); }
};

// The control thread reads these values without the lock while it builds an answer, so set them
// before sending the request that should see them.
struct StationConfig {
    int32_t loginResult = 1;
    int32_t channelCount = 16;
    int32_t palFlag = 1;
    bool oldLoginAnswer = false;  // 24 bytes, no version
    std::array<uint8_t, 4> version{2, 6, 1, 0};
    int32_t liveAccepted = 1;
    int32_t playbackResult = 1;
    std::array<uint8_t, 24> hourFlags{};
    std::vector<SYSTEMTIME> records;  // answers of a records search
    int32_t recordDrive = 'D';
};

class FakeStation {
public:
    // Port 0 lets the system choose a free port, which ControlPort and TransportPort then report.
    explicit FakeStation(uint32_t address, StationConfig config = {}, uint16_t controlPort = 0,
                         uint16_t transportPort = 0)
        : config_(std::move(config)) {
        control_ = plat::ListenTcp(controlPort, 16, address);
        transport_ = plat::ListenTcp(transportPort, 16, address);
        // The threads start in the body, when the members declared further down, such as the mutex
        // they lock, already exist.
        controlThread_ = std::thread([this] { ServeControl(); });
        transportThread_ = std::thread([this] { AcceptTransport(); });
    }
    ~FakeStation() { Stop(); }

    bool Listening() const { return control_.Valid() && transport_.Valid(); }
    uint16_t ControlPort() const { return control_.LocalEndpoint().port; }
    uint16_t TransportPort() const { return transport_.LocalEndpoint().port; }
    StationConfig& Config() { return config_; }

    // Waits until a request of the class and command arrived and returns the latest; an empty
    // request when none came by the deadline.
    StationRequest WaitFor(int32_t messageClass, int32_t command) {
        std::unique_lock<std::mutex> lock(mutex_);
        StationRequest found;
        // The condition is tested before the first wait and requests are never removed, so one
        // that arrived before the call is found at once. CountOf tells a repeat from an earlier
        // request.
        changed_.wait_for(lock, plat::testing::kWaitLimit, [&] {
            for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
                if (it->messageClass == messageClass && it->command == command) {
                    found = *it;
                    return true;
                }
            return stopping_.load();
        });
        return found;
    }
    int CountOf(int32_t messageClass, int32_t command) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& r : requests_) n += r.messageClass == messageClass && r.command == command;
        return n;
    }
    void WaitForTransport() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns in the same way on a connection, at the deadline and on Stop; the result of
        // SendStream tells whether there was a stream to write to.
        changed_.wait_for(lock, plat::testing::kWaitLimit, [&] { return stream_.Valid() || stopping_.load(); });
    }
    bool SendStream(const std::vector<uint8_t>& bytes) {
        // Held through the whole send, so the transport thread cannot replace the stream halfway.
        std::lock_guard<std::mutex> lock(mutex_);
        return plat::SendAll(stream_, bytes.data(), bytes.size());
    }
    // A frozen station (a stopped process, a hung machine) keeps its connections but reads and
    // answers nothing until thawed; the system still accepts connections for it.
    void Freeze(bool frozen) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frozen_ = frozen;
        }
        changed_.notify_all();
    }
    // Closes the transport connection only, as a station that ended the stream.
    void CloseTransport() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The transport thread goes on accepting, so a client that connects again gets a new
        // stream.
        stream_.Shutdown();
        stream_.Close();
    }
    // Closes every connection and both listeners, as a station that went away.
    void Stop() {
        // Set before the sockets are shut down, so a thread woken by the shutdown finds the flag
        // when it tests its loop.
        stopping_ = true;
        control_.Shutdown();
        transport_.Shutdown();
        {
            // Taking the mutex between setting the flag and notifying means a waiter has either
            // seen the flag or is already waiting for the notification. It is released before the
            // joins, because the control thread needs it to close its session.
            std::lock_guard<std::mutex> lock(mutex_);
            session_.Shutdown();
            stream_.Shutdown();
        }
        changed_.notify_all();
        // A second call, such as the destructor's after a test's own, finds nothing left to join.
        if (controlThread_.joinable()) controlThread_.join();
        if (transportThread_.joinable()) transportThread_.join();
    }

private:
    void ServeControl() {
        while (!stopping_) {
            plat::Socket session = plat::AcceptTcp(control_);
            if (!session.Valid()) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                session_ = std::move(session);
            }
            uint8_t buffer[128];
            for (;;) {
                // A receive shorter than a header then reads its missing class or command bytes as
                // 0, not as leftovers of an earlier request.
                std::memset(buffer, 0, sizeof buffer);
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return !frozen_ || stopping_.load(); });
                }
                const long got = plat::ReceiveOnce(session_, buffer, sizeof buffer);
                // The peer closed, the receive failed or Stop shut the session down; the outer
                // loop then accepts the next client unless stopping.
                if (got <= 0) break;
                // Requests sent close together may come in one receive: each is taken by its size.
                bool serving = true;
                for (long at = 0; serving && at < got;) {
                    // With 92 bytes holding a 76-byte class 1 request and a 16-byte class 2
                    // request, the first pass takes 76 and the second the 16 left. A tail too
                    // short for a header is taken whole, and no size reaches past what was
                    // received.
                    const long size = at + 12 <= got ? std::min<long>(RequestSize(buffer + at), got - at) : got - at;
                    StationRequest r{GetLe32(buffer + at + 4), GetLe32(buffer + at + 8),
                                     std::vector<uint8_t>(buffer + at, buffer + at + size)};
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        // Recorded before it is answered, so a test that has seen the answer also
                        // finds the request.
                        requests_.push_back(r);
                    }
                    changed_.notify_all();
                    serving = Answer(r);
                    at += size;
                }
                if (!serving) break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            session_.Close();
        }
    }

    // A request's size by its class and command; the rest of the receive when it is none known.
    static long RequestSize(const uint8_t* header) {
        const int32_t messageClass = GetLe32(header + 4), command = GetLe32(header + 8);
        switch (messageClass) {
            case 1: return 76;
            case 2: return command == 1 || command == 2 ? 16 : command == 3 || command == 6 ? 36 : command == 4 ? 40 : 128;
            case 3: return 28;
            case 4: return 16;
            // As large as the receive buffer, so the caller's minimum turns it into whatever is
            // left.
            default: return 128;
        }
    }

    // The first 12 bytes are overwritten with the header, so callers fill fields from offset 12 on
    // and pass at least 12 bytes. The copy lets a search reuse one buffer for several answers.
    void Send(std::vector<uint8_t> m, int32_t messageClass, int32_t command) {
        std::memcpy(m.data(), "HNCS", 4);
        PutLe32(m.data() + 4, messageClass);
        PutLe32(m.data() + 8, command);
        plat::SendAll(session_, m.data(), m.size());
    }

    static void PutTime(uint8_t* at, const SYSTEMTIME& t) {
        // Eight 16-bit values, low byte first: the year 2024 (0x07E8) becomes E8 07.
        const uint16_t f[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
        for (int i = 0; i < 8; ++i) {
            at[2 * i] = static_cast<uint8_t>(f[i]);
            at[2 * i + 1] = static_cast<uint8_t>(f[i] >> 8);
        }
    }

    // False when the session ends after the answer.
    bool Answer(const StationRequest& r) {
        if (r.messageClass == 1 && r.command == 1) {
            std::vector<uint8_t> m(config_.oldLoginAnswer ? 24 : 28);
            PutLe32(m.data() + 12, config_.loginResult);
            PutLe32(m.data() + 16, config_.loginResult == 1 || config_.loginResult == 4 ? config_.channelCount : 0);  // 4: the seconds to wait
            PutLe32(m.data() + 20, config_.palFlag);
            if (!config_.oldLoginAnswer) std::memcpy(m.data() + 24, config_.version.data(), 4);
            Send(m, 1, 1);
            // A refused login still gets its answer, and then the session is closed.
            return config_.loginResult == 1;
        }
        if (r.messageClass == 1 && r.command == 2) return false;
        if (r.messageClass == 2 && r.command == 1) {
            std::vector<uint8_t> m(16);
            PutLe32(m.data() + 12, config_.liveAccepted);
            Send(m, 2, 1);
        } else if (r.messageClass == 2 && r.command == 3) {
            const int32_t type = r.Int(16);
            std::vector<uint8_t> m(64);
            PutLe32(m.data() + 12, type);
            if (type == 1) {
                // In a search answer, 2 at offset 16 marks a message that carries results and 1
                // the message that ends a type 2 search.
                PutLe32(m.data() + 16, 2);
                std::memcpy(m.data() + 20, config_.hourFlags.data(), 24);
                Send(m, 2, 2);
            } else if (type == 2) {
                for (const SYSTEMTIME& t : config_.records) {
                    PutLe32(m.data() + 16, 2);
                    PutTime(m.data() + 44, t);
                    PutLe32(m.data() + 60, config_.recordDrive);
                    Send(m, 2, 2);
                }
                // Sent even when there are no records, so the client learns that the search is
                // over.
                PutLe32(m.data() + 16, 1);
                Send(m, 2, 2);
            }
        } else if (r.messageClass == 2 && r.command == 4) {
            std::vector<uint8_t> m(16);
            PutLe32(m.data() + 12, config_.playbackResult);
            Send(m, 2, 3);
        }
        // A request no branch handles, such as one of class 3, is recorded and left unanswered,
        // and the session goes on.
        return true;
    }

    void AcceptTransport() {
        while (!stopping_) {
            plat::Socket s = plat::AcceptTcp(transport_);
            if (!s.Valid()) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stream_ = std::move(s);
            }
            changed_.notify_all();
        }
    }

    StationConfig config_;
    // Atomic because both accept loops read it without the mutex.
    std::atomic<bool> stopping_{false};
    bool frozen_ = false;
    plat::Socket control_;
    plat::Socket transport_;
    plat::Socket session_;
    plat::Socket stream_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StationRequest> requests_;
    std::thread controlThread_;
    std::thread transportThread_;
};

}  // namespace kvl::testing
