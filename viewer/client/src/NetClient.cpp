/*
 * Keeps the station connections in fixed slots and runs a thread that sends their heartbeats and
 * has dead links reconnected. The owned_ array holds the objects, and connections_ publishes
 * pointers to them for other threads. A slot is therefore filled in owned_ first and emptied in
 * connections_ first.
 */
#include "client/NetClient.h"

#include "client/RvcResult.h"

namespace kvl {

namespace {
constexpr uint32_t kKeepAlivePauseMs = 1000;
}

CNetClient::CNetClient(int norm, ConnectionTimeouts timeouts)
    : norm_(norm), timeouts_(timeouts), channels_(kPictureWidth, PictureHeightForNorm(norm)),
      render_(channels_, norm) {
    for (auto& c : connections_) c = nullptr;
}

// The threads and the display end before the connections go, and the published pointers are
// cleared before the objects they point to.
CNetClient::~CNetClient() {
    Stop();
    render_.StopRender();
    render_.ExitDisplay();
    for (auto& c : connections_) c = nullptr;
    for (auto& c : owned_) c.reset();
}

bool CNetClient::Start() {
    const bool keepAlive = keepAlive_.Start([this] {
        KeepAliveRound();
        keepAlive_.Sleep(kKeepAlivePauseMs);
    });
    // The keep-alive result is taken beforehand, so the channel threads are started even when that
    // thread failed to start.
    return channels_.StartThreads() && keepAlive;
}

// Logs out but leaves the slots filled; the destructor empties them.
void CNetClient::Stop() {
    for (auto& c : connections_)
        if (CDvrConnection* connection = c.load()) connection->Logout();
    channels_.StopThreads();
    keepAlive_.Stop();
}

int CNetClient::Login(uint32_t address, const char* user, const char* password, uint16_t transportPort,
                      uint16_t controlPort) {
    if (Find(address)) return RVC_E_ALREADY_LOGGED_IN;
    int slot = -1;
    for (int i = 0; i < RVC_MAX_DVRS && slot < 0; ++i)
        if (!connections_[i].load()) slot = i;
    if (slot < 0) return RVC_E_NO_FREE_SLOT;
    auto connection = std::make_unique<CDvrConnection>(channels_, norm_, slot, timeouts_);
    const int result = connection->Login(address, user, password, transportPort, controlPort);
    // Kept before the result is checked, so that it can be asked for after a refused login, when
    // the connection is gone.
    lastRetrySeconds_ = connection->RetrySeconds();
    if (result != RVC_OK) return result;  // deleting the connection logs it out and closes it
    owned_[slot] = std::move(connection);
    connections_[slot] = owned_[slot].get();  // the keep-alive thread sees it from now on
    return RVC_OK;
}

CDvrConnection* CNetClient::Find(uint32_t address) {
    for (auto& c : connections_) {
        CDvrConnection* connection = c.load();
        if (connection && connection->Address() == address) return connection;
    }
    return nullptr;
}

CDvrConnection* CNetClient::Slot(int slot) {
    return slot >= 0 && slot < RVC_MAX_DVRS ? connections_[slot].load() : nullptr;
}

// Stations are served one after another, so a call that blocks on one delays the heartbeats of
// those in later slots.
void CNetClient::KeepAliveRound() {
    for (auto& c : connections_) {
        CDvrConnection* connection = c.load();
        if (!connection) continue;
        connection->SendHeartbeat();
        connection->WatchLink();
        if (connection->FailedHeartbeats() >= kHeartbeatFailLimit) connection->Reconnect();
    }
}

}  // namespace kvl
