/*
 * Carries logon, registration and logout requests from calling threads to one worker, which
 * resolves the service's host name and talks to it by UDP, then TCP. Request leaves a single code
 * in pending_ and wakes the worker; a pass sends it and stores the answer for the getters. The
 * code stays in pending_ after the pass, so a later pass repeats it. stateMutex_ is taken before
 * socketMutex_ where both are held, and neither is held during a lookup, a wait for an answer or
 * an event callback.
 */
#include "rec/DdnsClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "plat/Resolve.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"
#include "plat/Udp.h"
#include "fmt/StationName.h"

namespace rec {
namespace {

// With the default timing, three unanswered tries take about 3 * (3000 + 100) = 9300 ms before TCP
// gets its turn.
constexpr int kUdpTries = 3;

// Keeps ports within 1 to 65535, so the later casts to uint16_t lose nothing.
bool ValidPort(int port) { return port > 0 && port <= 0xFFFF; }

}  // namespace

bool DdnsRegistration::Queue(const HndsName& name) {
    if (UnderWay()) return false;
    name_ = name;
    stage_ = Stage::Queued;
    return true;
}

void DdnsRegistration::Displace() {
    if (stage_ == Stage::Queued) stage_ = Stage::Idle;
}

void DdnsRegistration::Take() { stage_ = Stage::Running; }

// The reference points into state guarded by the client's lock, so the caller copies the name
// before releasing it. Clearing the answer here keeps an old result from being read as the answer
// to this request.
const HndsName& DdnsRegistration::Send() {
    answer_.reset();
    return name_;
}

void DdnsRegistration::PassEnded() {
    if (stage_ == Stage::Running) stage_ = Stage::Idle;
}

DdnsClient::DdnsClient(const DdnsTiming& timing, DdnsEventSink events)
    : timing_(timing), events_(std::move(events)) {}

// The worker calls this class's Run, so it has to end here, while the override and the members it
// uses still exist.
DdnsClient::~DdnsClient() { Shutdown(); }

bool DdnsClient::Configure(int udpPort, const uint8_t* identity, const char* serverName, int transportPort,
                           int controlPort) {
    if (!ValidPort(udpPort) || !identity || !serverName || !ValidPort(transportPort) || !ValidPort(controlPort))
        return false;
    // The whole host name is kept: a cut name would never resolve and DDNS would fail unseen.
    size_t nameLength = strnlen(serverName, kDdnsMaxServerName + 1);
    // The scan stops at 256 bytes: a name of 255 passes, while a longer one measures 256 and is
    // refused without reading further.
    if (nameLength == 0 || nameLength > kDdnsMaxServerName) return false;

    std::lock_guard guard(stateMutex_);
    config_.udpPort = udpPort;
    config_.transportPort = transportPort;
    config_.controlPort = controlPort;
    std::memcpy(config_.identity.data(), identity, config_.identity.size());
    std::string name(serverName, nameLength);
    // An unchanged name keeps the address already found, so a change of ports alone costs no new
    // lookup.
    if (name != config_.serverName) resolved_ = false;
    config_.serverName = std::move(name);
    return true;
}

bool DdnsClient::Request(int code, const char* name) {
    {
        std::lock_guard guard(stateMutex_);
        // Takes socketMutex_ while stateMutex_ is held. Code holding socketMutex_ must therefore
        // not ask for stateMutex_, or the two threads could deadlock.
        if (Stopping()) return false;
        switch (code) {
            case DDNS_REQUEST_REGISTER: {
                // The copy below has no bound of its own and relies on this check to refuse names
                // longer than the field. The zeroed field leaves a shorter name NUL-padded.
                if (!name || !IsValidStationName(name)) return false;
                HndsName field{};
                std::memcpy(field.data(), name, std::strlen(name));
                if (!registration_.Queue(field)) return false;
                break;
            }
            case DDNS_REQUEST_LOGON:
                // A queued registration sits in the single pending_ slot, which a logon would
                // overwrite before the worker took it.
                if (registration_.UnderWay()) return false;
                break;
            case DDNS_REQUEST_LOGOUT:
                // Takes the place of a registration that has not begun: that one is dropped, and
                // with it the hold on further logons and registrations.
                registration_.Displace();
                break;
            default:
                return false;
        }
        // The newest accepted code wins: a logon followed by a logout before the worker's next
        // pass leaves only the logout to send.
        pending_ = code;
    }
    Wake();
    return true;
}

bool DdnsClient::GetLogonResult(int& result, int& detail) const {
    std::lock_guard guard(stateMutex_);
    if (!logon_) return false;
    result = logon_->result;
    detail = logon_->detail;
    return true;
}

bool DdnsClient::GetRegisterResult(int& result) const {
    std::lock_guard guard(stateMutex_);
    const std::optional<int32_t> answer = registration_.Answer();
    if (!answer) return false;
    result = *answer;
    return true;
}

HndsName DdnsClient::LogonName() const {
    std::lock_guard guard(stateMutex_);
    return logonName_;
}

HndsName DdnsClient::RegistrationName() const {
    std::lock_guard guard(stateMutex_);
    return registration_.Name();
}

void DdnsClient::Shutdown() {
    {
        std::lock_guard guard(socketMutex_);
        // The flag is set under the same lock as the socket shutdowns, so a socket is either
        // already open and shut down here, or its opening sees the flag and gives up.
        stopping_ = true;
        udp_.Shutdown();
        tcp_.Shutdown();
    }
    // The worker runs one last pass on the way out, which sees the stopping flag and sends nothing.
    Stop();
    // The lock was released before Stop because the worker takes it in Stopping and OnThreadExit,
    // and could not finish while it was held here.
    std::lock_guard guard(socketMutex_);
    udp_.Close();
    tcp_.Close();
}

bool DdnsClient::Stopping() const {
    std::lock_guard guard(socketMutex_);
    return stopping_;
}

uint64_t DdnsClient::CompletedPasses() const {
    std::lock_guard guard(passMutex_);
    return passes_;
}

bool DdnsClient::WaitForPasses(uint64_t count, uint32_t timeoutMs) const {
    std::unique_lock guard(passMutex_);
    // The count is a total since construction, not a number of further passes: after reading 4
    // from CompletedPasses, wait for 5. A pass already running at that moment counts too. On a
    // time-out the result is whether the total was reached by then.
    return passDone_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return passes_ >= count; });
}

void DdnsClient::OnThreadStart() {
    std::lock_guard guard(socketMutex_);
    if (stopping_) return;
    udp_ = plat::OpenUdp();
    // Without this time-out a lost answer would hold the worker in its receive. If the socket
    // could not be opened, ExchangeUdp fails at once and the exchange goes on to TCP.
    if (udp_.Valid()) udp_.SetReceiveTimeout(timing_.udpReceiveTimeoutMs);
}

void DdnsClient::OnThreadExit() {
    std::lock_guard guard(socketMutex_);
    udp_.Close();
}

void DdnsClient::Run() {
    RequestPass();
    {
        std::lock_guard guard(passMutex_);
        // Counted after the pass has stored its answers, so a waiter that sees the new total can
        // read them. A pass that sent nothing counts as well.
        ++passes_;
    }
    passDone_.notify_all();
}

void DdnsClient::RequestPass() {
    int code;
    Config config;
    bool resolved;
    {
        std::lock_guard guard(stateMutex_);
        code = pending_;
        config = config_;
        resolved = resolved_;
        // Taken under the same lock that read the code, so a logout cannot displace the
        // registration between the two steps.
        if (code == DDNS_REQUEST_REGISTER) registration_.Take();
    }
    if (!Stopping() && code != DDNS_REQUEST_NONE) {
        // Before the service was ever found there is no one to log out from.
        bool known = resolved || (code != DDNS_REQUEST_LOGOUT && Resolve(config.serverName));
        if (known) {
            if (code == DDNS_REQUEST_LOGON) Logon(config);
            if (code == DDNS_REQUEST_REGISTER) Register(config);
            if (code == DDNS_REQUEST_LOGOUT) Logout(config);
        }
    }
    // Whatever the pass did (sent, found no logon answer, could not resolve, was stopped), the
    // registration it took is over.
    std::lock_guard guard(stateMutex_);
    registration_.PassEnded();
}

bool DdnsClient::Resolve(const std::string& serverName) {
    uint32_t address = 0;
    // The lookup may be slow and runs unlocked, so requests and getters are not held up. A failure
    // leaves resolved_ false, and the next logon or registration pass tries again.
    if (!plat::ResolveIpv4(serverName, address)) return false;
    std::lock_guard guard(stateMutex_);
    // The name may have changed while it was looked up; then the next request resolves again.
    if (serverName != config_.serverName) return false;
    serviceAddress_ = address;
    resolved_ = true;
    return true;
}

void DdnsClient::StoreLogonAnswer(const HndsLogonAnswer& answer) {
    std::lock_guard guard(stateMutex_);
    // Other results leave the name from an earlier registered answer in place.
    if (answer.result == HNDS_LOGON_REGISTERED) logonName_ = answer.name;
    logon_ = LogonOutcome{answer.result, answer.detail};
}

void DdnsClient::Logon(const Config& config) {
    HndsLogonRequest request;
    request.transportPort = config.transportPort;
    request.controlPort = config.controlPort;
    request.identity = config.identity;
    auto bytes = request.Encode();

    HndsBytes<kHndsLogonAnswerSize> answer{};
    bool answered = ExchangeUdp(bytes.data(), bytes.size(), answer.data(), answer.size()) ||
                    ExchangeTcp(bytes.data(), bytes.size(), answer.data(), answer.size());
    if (answered) {
        const HndsLogonAnswer decoded = *DecodeLogonAnswer(answer.data(), answer.size());
        StoreLogonAnswer(decoded);
        ReportLogonOutcome(decoded, config.serverName);
    } else if (!Stopping()) {
        // A failed logon forgets the previous answer: the service can no longer be reached.
        std::lock_guard guard(stateMutex_);
        // Until a logon is answered again, Register returns without sending. An exchange cut short
        // by Shutdown does not come here, so the last answer stays readable.
        logon_.reset();
    }
}

void DdnsClient::ReportLogonOutcome(const HndsLogonAnswer& answer, const std::string& serverName) {
    const bool refused = answer.result == HNDS_LOGON_REFUSED;
    // Reports changes only. The flag starts false, so accepted, refused, refused, accepted gives
    // two reports, at the second and fourth answers.
    if (refused == refusalReported_) return;
    refusalReported_ = refused;
    if (refused)
        std::fprintf(stderr,
                     "ddns: the DDNS service %s refused the station's logon (detail %d): viewers cannot find the "
                     "station by its name; the service may hold it for another address. The station keeps "
                     "logging on\n",
                     serverName.c_str(), answer.detail);
    else
        std::fprintf(stderr, "ddns: the DDNS service %s accepts the station's logon again\n", serverName.c_str());
    if (!events_) return;
    uint8_t payload[8];
    const int32_t values[2] = {refused ? KVL_DDNS_LOGON_REFUSED : KVL_DDNS_LOGON_ACCEPTED_AGAIN, answer.detail};
    // Writes each value lowest byte first whatever the host's byte order: a detail of 1400 (0x578)
    // becomes 78 05 00 00 in bytes 4 to 7.
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b) payload[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) >> (8 * b));
    // Runs on the worker thread with no client lock held, so the sink may call the getters, but a
    // slow sink delays the pass.
    events_(KVL_LOG_DDNS_LOGON, payload, sizeof payload);
}

void DdnsClient::Register(const Config& config) {
    HndsRegisterRequest request;
    {
        std::lock_guard guard(stateMutex_);
        // The service knows only stations that logged on.
        if (!logon_) return;
        // Reached only when the request will be tried, so a registration dropped for want of a
        // logon leaves the previous answer standing.
        request.name = registration_.Send();
    }
    request.transportPort = config.transportPort;
    request.controlPort = config.controlPort;
    request.identity = config.identity;
    auto bytes = request.Encode();

    HndsBytes<kHndsRegisterAnswerSize> answer{};
    bool answered = ExchangeUdp(bytes.data(), bytes.size(), answer.data(), answer.size()) ||
                    ExchangeTcp(bytes.data(), bytes.size(), answer.data(), answer.size());
    // When neither exchange is answered, the result stays cleared and GetRegisterResult returns
    // false.
    if (answered) {
        std::lock_guard guard(stateMutex_);
        registration_.Answered(DecodeRegisterAnswer(answer.data(), answer.size())->result);
    }
}

// Sends one datagram and waits for no reply, so a lost logout goes unnoticed. The stored logon and
// registration answers are left as they are.
void DdnsClient::Logout(const Config& config) {
    HndsLogoutRequest request;
    request.identity = config.identity;
    auto bytes = request.Encode();
    uint32_t address;
    {
        std::lock_guard guard(stateMutex_);
        address = serviceAddress_;
    }
    std::lock_guard guard(socketMutex_);
    if (stopping_ || !udp_.Valid()) return;
    plat::SendDatagram(udp_, bytes.data(), bytes.size(), {address, static_cast<uint16_t>(config.udpPort)});
}

bool DdnsClient::ExchangeUdp(const uint8_t* request, size_t size, uint8_t* answer, size_t answerSize) {
    uint32_t address;
    uint16_t port;
    {
        std::lock_guard guard(stateMutex_);
        address = serviceAddress_;
        port = static_cast<uint16_t>(config_.udpPort);
    }
    // The datagram buffer is larger than any answer, so that one of another size is recognised.
    HndsBytes<kHndsLargestMessage> received{};
    for (int attempt = 0; attempt < kUdpTries; ++attempt) {
        {
            std::lock_guard guard(socketMutex_);
            if (stopping_ || !udp_.Valid()) return false;
            // The send result is not looked at: a failed send simply ends as a try without an
            // answer.
            plat::SendDatagram(udp_, request, size, {address, port});
        }
        // The receive runs unlocked so that Shutdown can end it; the descriptor stays open until
        // the worker itself closes it.
        plat::Ipv4Endpoint from;
        // Each datagram received uses up a try, even one that is turned down below. A late reply
        // to an earlier try is still accepted, since every try sends the same bytes.
        long length = plat::ReceiveDatagram(udp_, received.data(), received.size(), &from);
        // Only the service's own address is believed; a datagram of another size is no answer.
        if (length == static_cast<long>(answerSize) && from.address == address) {
            std::memcpy(answer, received.data(), answerSize);
            return true;
        }
        if (Stopping()) return false;
        plat::SleepMs(timing_.retryPauseMs);
    }
    return false;
}

bool DdnsClient::ExchangeTcp(const uint8_t* request, size_t size, uint8_t* answer, size_t answerSize) {
    uint32_t address;
    {
        std::lock_guard guard(stateMutex_);
        address = serviceAddress_;
    }
    {
        std::lock_guard guard(socketMutex_);
        if (stopping_) return false;
        tcp_.Close();
        // Opened under the lock after the flag check, so a Shutdown that comes later finds this
        // socket and can end the connect or receive below.
        tcp_ = plat::OpenTcp();
        if (!tcp_.Valid()) return false;
    }
    // The chain stops at the first step that fails. The receive time-out is set before sending, so
    // the wait for the answer is bounded from the start.
    bool answered = plat::ConnectTcp(tcp_, {address, static_cast<uint16_t>(timing_.tcpPort)},
                                     timing_.tcpConnectTimeoutMs) &&
                    tcp_.SetReceiveTimeout(timing_.tcpReceiveTimeoutMs) && !Stopping() &&
                    plat::SendAll(tcp_, request, size) && plat::ReceiveExact(tcp_, answer, answerSize);
    std::lock_guard guard(socketMutex_);
    // Closed after success and failure alike; the next exchange opens a new connection.
    tcp_.Close();
    return answered;
}

}  // namespace rec
