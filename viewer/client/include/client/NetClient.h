#pragma once
#include <array>
#include <atomic>
#include <memory>

#include "channels/ChannelTable.h"
#include "channels/ViewerThread.h"
#include "client/DvrConnection.h"
#include "render/RenderManager.h"

namespace kvl {

// The client manager: up to 16 station connections, the 25 decoding channels, the render manager
// and the keep-alive thread that sends every connection its heartbeat each second and reconnects
// a connection whose heartbeats keep failing.
class CNetClient {
public:
    explicit CNetClient(int norm, ConnectionTimeouts timeouts = {});
    ~CNetClient();

    bool Created() const { return channels_.Created(); }
    // The keep-alive thread and the 25 decode threads.
    bool Start();
    // Logs every connection out, then stops the decode threads and the keep-alive thread.
    void Stop();

    int Login(uint32_t address, const char* user, const char* password, uint16_t transportPort, uint16_t controlPort);
    // The seconds to wait that the station gave the last refused login (0: none).
    int LastLoginRetrySeconds() const { return lastRetrySeconds_; }
    CDvrConnection* Find(uint32_t address);
    CDvrConnection* Slot(int slot);

    // One keep-alive pass without its pause.
    void KeepAliveRound();

    CChannelTable& Channels() { return channels_; }
    CRenderManager& Render() { return render_; }
    int Norm() const { return norm_; }

private:
    const int norm_;
    const ConnectionTimeouts timeouts_;
    std::array<std::unique_ptr<CDvrConnection>, RVC_MAX_DVRS> owned_;
    std::array<std::atomic<CDvrConnection*>, RVC_MAX_DVRS> connections_{};
    CChannelTable channels_;
    CRenderManager render_;
    CViewerThread keepAlive_;
    std::atomic<int> lastRetrySeconds_{0};
};

}  // namespace kvl
