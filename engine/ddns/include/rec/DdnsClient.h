#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "plat/Socket.h"
#include "Recbase.h"
#include "fmt/HndsProtocol.h"
#include "rec/Worker.h"

namespace rec {

// Requests the station queues for the DDNS worker (`DdnsRequest`).
inline constexpr int DDNS_REQUEST_NONE = 0;
inline constexpr int DDNS_REQUEST_LOGON = 10000;
inline constexpr int DDNS_REQUEST_REGISTER = 10001;
inline constexpr int DDNS_REQUEST_LOGOUT = 10002;

// Time-outs and the TCP port of the exchanges. The defaults are the protocol's; tests shorten them.
struct DdnsTiming {
    int tcpPort = HNDS_TCP_PORT;
    uint32_t udpReceiveTimeoutMs = 3000;
    uint32_t retryPauseMs = 100;
    uint32_t tcpConnectTimeoutMs = 3000;
    uint32_t tcpReceiveTimeoutMs = 3000;
};

// Where the client's log events go: the engine's log queue (code, payload, payload size).
using DdnsEventSink = std::function<void(int32_t code, const void* payload, int length)>;
// The client posts KVL_LOG_DDNS_LOGON {int32 state (KVL_DDNS_LOGON_REFUSED or
// KVL_DDNS_LOGON_ACCEPTED_AGAIN); int32 detail}.

// The longest DDNS service host name kept (a DNS name is at most 253 characters).
inline constexpr size_t kDdnsMaxServerName = 255;

// Where the station's registration request stands, and what came of the last one sent. The
// worker's passes and the requests move it only through the operations below; the client keeps
// it under its state lock.
class DdnsRegistration {
public:
    enum class Stage {
        Idle,     // none asked for, or the pass that took the last one is over
        Queued,   // asked for; no pass has taken it yet
        Running,  // a pass took it and has not ended
    };

    Stage CurrentStage() const { return stage_; }
    // From its request until the pass that took it ends: logons and further registrations are
    // refused meanwhile.
    bool UnderWay() const { return stage_ != Stage::Idle; }
    // Idle -> Queued, for that name. False, and nothing changes, while one is under way.
    bool Queue(const HndsName& name);
    // Queued -> Idle: a logout took its place before a pass took it. One running is not affected.
    void Displace();
    // -> Running: a pass begins with the registration pending (a later pass finds it still
    // pending after its own pass is over, and takes it again).
    void Take();
    // The request goes out with the name returned; the last answer no longer holds.
    const HndsName& Send();
    void Answered(int32_t result) { answer_ = result; }
    // Running -> Idle: whatever the pass did, the registration it took is over. One queued while
    // another request's pass ran stays queued.
    void PassEnded();

    // Of the last registration asked for (kept after it is over or displaced).
    const HndsName& Name() const { return name_; }
    // The service's answer to the last registration sent, while it holds.
    std::optional<int32_t> Answer() const { return answer_; }

private:
    Stage stage_ = Stage::Idle;
    HndsName name_{};
    std::optional<int32_t> answer_;
};

// The station's side of the DDNS protocol: a wake-driven worker that sends the pending logon,
// registration or logout to the service (three UDP tries, then one TCP exchange) and keeps the
// last answers for the exports, under a small lock.
class DdnsClient : public Worker {
public:
    explicit DdnsClient(const DdnsTiming& timing = {}, DdnsEventSink events = {});
    ~DdnsClient() override;

    // Stores the service's UDP port, the board identity (15 bytes), the service host name and the
    // station's transport and control ports. False for a zero port, a null identity, a null, empty
    // or over-long server name. A changed server name is resolved again at the next request.
    bool Configure(int udpPort, const uint8_t* identity, const char* serverName, int transportPort,
                   int controlPort);

    // Queues a request and wakes the worker. A registration is refused (false, nothing sent) for a
    // name that breaks the station-name rules, and a logon or registration while a registration
    // is under way; refused requests leave the pending one as it was. Nothing is queued once
    // shutdown began.
    bool Request(int code, const char* name = nullptr);

    // The last answers: false while none is held.
    bool GetLogonResult(int& result, int& detail) const;
    bool GetRegisterResult(int& result) const;
    HndsName LogonName() const;         // from the last logon answer with a registered name
    HndsName RegistrationName() const;  // of the last accepted registration request

    // Ends the client's traffic for good: no request is sent after this begins; an exchange in
    // progress ends at once, the worker is stopped and the sockets closed.
    void Shutdown();

    // Passes the worker finished, so callers can wait for a queued request to be done.
    uint64_t CompletedPasses() const;
    bool WaitForPasses(uint64_t count, uint32_t timeoutMs) const;

protected:
    void Run() override;
    void OnThreadStart() override;
    void OnThreadExit() override;

private:
    struct Config {
        int udpPort = 0;
        int transportPort = 0;
        int controlPort = 0;
        BoardIdentityBytes identity{};
        std::string serverName;
    };

    void RequestPass();
    bool Resolve(const std::string& serverName);
    void Logon(const Config& config);
    void Register(const Config& config);
    void Logout(const Config& config);
    // Sends the request up to three times by UDP; true with the answer of exactly answerSize bytes
    // from the service's address.
    bool ExchangeUdp(const uint8_t* request, size_t size, uint8_t* answer, size_t answerSize);
    // One TCP exchange with the service: connect, send the request once, read the answer. True
    // when all answerSize bytes arrived.
    bool ExchangeTcp(const uint8_t* request, size_t size, uint8_t* answer, size_t answerSize);
    void StoreLogonAnswer(const HndsLogonAnswer& answer);
    // Says once that logons are refused, and once that one was accepted again.
    void ReportLogonOutcome(const HndsLogonAnswer& answer, const std::string& serverName);
    bool Stopping() const;

    const DdnsTiming timing_;
    const DdnsEventSink events_;
    bool refusalReported_ = false;  // worker thread only

    mutable std::mutex stateMutex_;  // the fields below up to the sockets
    int pending_ = DDNS_REQUEST_NONE;
    Config config_;
    DdnsRegistration registration_;
    HndsName logonName_{};
    bool resolved_ = false;
    uint32_t serviceAddress_ = 0;  // network order
    // The last logon answer, while it holds: a logon left unanswered forgets it.
    struct LogonOutcome {
        int result = 0;
        int detail = 0;
    };
    std::optional<LogonOutcome> logon_;

    // The sockets are opened and closed by the worker and shut down by Shutdown, always under this
    // lock, so a descriptor is never shut down after the worker closed and reused its number.
    mutable std::mutex socketMutex_;
    bool stopping_ = false;
    plat::Socket udp_;
    plat::Socket tcp_;

    mutable std::mutex passMutex_;
    mutable std::condition_variable passDone_;
    uint64_t passes_ = 0;
};

}  // namespace rec
