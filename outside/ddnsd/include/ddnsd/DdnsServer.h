#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "ddnsd/DdnsService.h"
#include "plat/Socket.h"

namespace ddnsd {

struct ServerOptions {
    bool udpEnabled = true;
    uint16_t udpPort = rec::HNDS_UDP_PORT;  // 0 picks a free port
    bool tcpEnabled = true;
    uint16_t tcpPort = rec::HNDS_TCP_PORT;  // 0 picks a free port
    // The address to listen on, network order; any by default. Answers leave from the address the
    // request came to, which is the one the clients accept answers from.
    uint32_t bindAddress = 0;
    // How long a TCP client may take to send its whole request, from its connection on.
    uint32_t tcpRequestDeadlineMs = 3000;
    // The TCP connections one sender address may have open at once; further ones are closed at
    // once, so slow connections from one address cannot take the places of everyone else's.
    size_t tcpConnectionsPerAddress = 4;
};

// Serves the DDNS service over UDP (one datagram in, one out) and over TCP (one request per
// connection, answered in one send, then closed). Each TCP connection gets a deadline for its
// whole request, and each sender address a few connections at a time.
class DdnsServer {
public:
    DdnsServer(DdnsService& service, ServerOptions options);
    ~DdnsServer();
    DdnsServer(const DdnsServer&) = delete;
    DdnsServer& operator=(const DdnsServer&) = delete;

    // Binds and starts serving. False when a socket cannot be bound (nothing then runs).
    bool Start();
    void Stop();

    // The ports bound (0 when that side is not served).
    uint16_t UdpPort() const { return udpPort_; }
    uint16_t TcpPort() const { return tcpPort_; }
    // How often accepting a TCP connection has failed (each failure is followed by a pause).
    uint64_t FailedAccepts() const { return failedAccepts_; }

private:
    struct Connection {
        plat::Socket socket;
        uint32_t peerAddress = 0;
        std::atomic<bool> finished{false};
        std::thread thread;
    };

    void ServeUdp();
    void AcceptTcp();
    void ServeConnection(Connection& connection);
    void ReapFinishedConnections();

    DdnsService& service_;
    const ServerOptions options_;
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;  // with stopWake_, ends an accept pause at once on Stop
    std::condition_variable stopWake_;
    std::atomic<uint64_t> failedAccepts_{0};
    plat::Socket udp_;
    plat::Socket listener_;
    uint16_t udpPort_ = 0;
    uint16_t tcpPort_ = 0;
    std::thread udpThread_;
    std::thread acceptThread_;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace ddnsd
