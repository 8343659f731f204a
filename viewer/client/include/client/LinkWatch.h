#pragma once
#include <atomic>
#include <cstdint>

namespace kvl {

// Whether a station is still heard. Every sign of life feeds it (stream bytes, control answers,
// the answer to a probe); a connection the station closed ends it at once. A station that stops
// without closing its sockets (a stopped process, a hung machine) goes quiet: after a while the
// keep-alive asks it for an answer, and one quiet for too long counts as lost (the keep-alive
// judges, after a last look for answers that came while it was busy). Times are
// monotonic milliseconds, given by the caller; any thread may feed and read it.
class LinkWatch {
public:
    struct Timing {
        uint64_t probeAfterMs = 1500;  // quiet this long: ask for an answer
        uint64_t lostAfterMs = 4500;   // quiet this long: lost
    };
    explicit LinkWatch(Timing timing) : timing_(timing) {}

    // A login or reconnect: heard now, nothing closed.
    void Start(uint64_t nowMs) {
        lastHeardMs_ = nowMs;
        askedMs_ = 0;
        closed_ = false;
    }
    void Heard(uint64_t nowMs) {
        uint64_t last = lastHeardMs_.load();
        while (nowMs > last && !lastHeardMs_.compare_exchange_weak(last, nowMs)) {
        }
        askedMs_ = 0;
    }
    // A question that the station must answer went out; the first unanswered one is kept.
    void Asked(uint64_t nowMs) {
        uint64_t none = 0;
        askedMs_.compare_exchange_strong(none, nowMs);
    }
    // Whether a question went out at or before that time and has had no answer since.
    bool AskedBefore(uint64_t timeMs) const {
        const uint64_t asked = askedMs_.load();
        return asked != 0 && asked <= timeMs;
    }
    // The station closed the transport or the control connection.
    void Closed() { closed_ = true; }

    bool ProbeDue(uint64_t nowMs) const { return QuietFor(nowMs) >= timing_.probeAfterMs; }
    bool Lost(uint64_t nowMs) const { return closed_.load() || QuietFor(nowMs) >= timing_.lostAfterMs; }
    uint64_t LastHeardMs() const { return lastHeardMs_.load(); }
    const Timing& Times() const { return timing_; }

private:
    uint64_t QuietFor(uint64_t nowMs) const {
        const uint64_t last = lastHeardMs_.load();
        return nowMs > last ? nowMs - last : 0;
    }

    const Timing timing_;
    std::atomic<uint64_t> lastHeardMs_{0};
    std::atomic<uint64_t> askedMs_{0};  // the first unanswered question, 0 none
    std::atomic<bool> closed_{false};
};

}  // namespace kvl
