#include "rec/ControlGate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rec/NetServer.h"

namespace rec {
namespace {

// Arrivals queued for the gate's thread beyond this are closed at once: a burst of connects
// cannot grow memory while the thread catches up.
constexpr size_t kMaxArrivals = 256;
// A connection with its login request waits this long at most for the slot made for it.
constexpr uint64_t kReadyWaitMs = 2000;
// Polls at least this often, so that a clock stepped by a test is looked at again soon.
constexpr int kPollSliceMs = 200;
// A viewer sends its login within a round trip of connecting: one that has sent none after this
// long when its place is taken counts as a connection that never sent a login.
constexpr uint64_t kLoginGraceMs = 500;
constexpr int32_t kNoRoomRetrySeconds = NetServer::kNoRoomRetrySeconds;

}  // namespace

ControlGate::ControlGate(NetServer& server) : server_(server) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ControlGate::~ControlGate() {
    Halt();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ControlGate::Begin() {
    if (wakeFd_ < 0) return false;
    open_ = true;
    return Start(false);
}

void ControlGate::Halt() {
    open_ = false;
    Stop();
    std::deque<GateEntry> arrivals;
    {
        std::lock_guard guard(arrivalsLock_);
        arrivals.swap(arrivals_);
    }
    for (auto& entry : arrivals) entry.socket.Shutdown();
    for (auto& entry : entries_) entry.socket.Shutdown();
    entries_.clear();
    Publish();
}

void ControlGate::Admit(plat::Socket socket, const plat::Ipv4Endpoint& peer) {
    if (!open_) return;
    {
        std::lock_guard guard(arrivalsLock_);
        if (arrivals_.size() >= kMaxArrivals) {
            server_.NoteTurnedAway(false);
            return;  // closes at once
        }
        GateEntry entry;
        entry.socket = std::move(socket);
        entry.peer = peer;
        arrivals_.push_back(std::move(entry));
    }
    Signal();
}

void ControlGate::Signal() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void ControlGate::DrainWakeups() {
    uint64_t count;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

void ControlGate::Run() {
    if (!open_) {
        // Stopped before its first pass: nothing to serve.
        plat::SleepMs(1);
        return;
    }
    std::vector<pollfd> polled;
    polled.reserve(entries_.size() + 1);
    polled.push_back({wakeFd_, POLLIN, 0});
    for (const auto& entry : entries_) polled.push_back({entry.socket.Fd(), static_cast<short>(entry.ready ? 0 : POLLIN), 0});
    const int timeout = entries_.empty() && !server_.FloodReported() ? -1 : kPollSliceMs;
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) plat::SleepMs(10);
    if (!open_) return;
    DrainWakeups();

    // Readable entries first (they are the ones polled, by index), then the rest of the pass.
    std::vector<size_t> closing;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const short events = polled[i + 1].revents;
        if (entries_[i].ready || events == 0) continue;
        if (!Receive(entries_[i])) closing.push_back(i);
    }
    // A peer that closed (or logged out) before its login failed to log in.
    for (auto it = closing.rbegin(); it != closing.rend(); ++it) Close(*it, true);
    const uint64_t now = server_.Now();
    EndExpired(now);
    TakeArrivals(now);
    PlaceReady(now);
    server_.EndFloodIfQuiet(now);
    Publish();
}

void ControlGate::TakeArrivals(uint64_t now) {
    std::deque<GateEntry> arrivals;
    {
        std::lock_guard guard(arrivalsLock_);
        arrivals.swap(arrivals_);
    }
    for (auto& entry : arrivals) {
        size_t victim = 0;
        switch (server_.AdmitToGate(entries_, entry.peer, victim)) {
            case NetServer::GateDecision::Refuse: server_.CountEnded(); continue;  // closes at once
            case NetServer::GateDecision::Replace: {
                const GateEntry& replaced = entries_[victim];
                Close(victim, !replaced.ready && now - replaced.arrivedMs >= kLoginGraceMs);
                break;
            }
            case NetServer::GateDecision::Admit: break;
        }
        entry.arrivedMs = now;
        entry.order = nextOrder_++;
        entries_.push_back(std::move(entry));
    }
}

bool ControlGate::Receive(GateEntry& entry) {
    // Reads what the peer sent, request by request as a session would, until the login
    // request; a bounded number of rounds, so a fast sender cannot hold the thread.
    for (int round = 0; round < 4; ++round) {
        const ssize_t got = ::recv(entry.socket.Fd(), entry.framer.Space(), entry.framer.Room(), MSG_DONTWAIT);
        if (got == 0) return false;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        entry.framer.Received(static_cast<size_t>(got));
        hncs::Request request;
        while (entry.framer.Next(request)) {
            server_.CountRequest();
            if (request.MessageClass() != hncs::CLASS_LOGIN) continue;  // served only after a login
            if (request.Command() == hncs::CMD_LOGOUT) return false;
            if (request.Command() != hncs::CMD_LOGIN) continue;
            entry.ready = true;
            entry.login = request;
            return true;
        }
    }
    return true;
}

void ControlGate::PlaceReady(uint64_t now) {
    std::vector<size_t> order;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].ready) order.push_back(i);
    }
    if (order.empty()) return;
    server_.OrderByLeastPressure(entries_, order);
    std::vector<size_t> done;
    for (size_t i : order) {
        GateEntry& entry = entries_[i];
        if (entry.readyUntilMs == 0) entry.readyUntilMs = now + kReadyWaitMs;
        switch (server_.PlaceLogin(entry, entries_)) {
            case NetServer::Placement::Placed: done.push_back(i); break;
            case NetServer::Placement::Waits: break;
        }
    }
    std::sort(done.rbegin(), done.rend());
    for (size_t i : done) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
}

void ControlGate::EndExpired(uint64_t now) {
    const auto& settings = server_.settings_;
    const uint64_t limit = std::min(settings.loginRequestTimeoutMs, settings.loginTimeoutMs);
    for (size_t i = entries_.size(); i-- > 0;) {
        const GateEntry& entry = entries_[i];
        const bool late = entry.ready ? entry.readyUntilMs != 0 && now >= entry.readyUntilMs
                                      : now - entry.arrivedMs >= limit;
        // One that never sent its whole login failed; one waiting with it for a slot did not.
        if (late) Close(i, !entry.ready);
    }
}

void ControlGate::Close(size_t index, bool failed) {
    GateEntry& entry = entries_[index];
    if (entry.ready) server_.AnswerHeld(entry.socket, kNoRoomRetrySeconds, hncs::HOLD_NO_ROOM);
    if (failed) server_.throttle_.Ledger().Record(entry.peer.address, server_.Now());
    entry.socket.Shutdown();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    server_.CountEnded();
}

}  // namespace rec
