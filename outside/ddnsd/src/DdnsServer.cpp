/*
 * Moves requests between the sockets and DdnsService::Handle. Start binds the enabled sockets
 * before it launches a thread: one thread answers datagrams in turn, another accepts connections
 * and gives each its own thread. The connection list is shared under connectionsMutex_, and
 * finished entries are joined and erased when a later connection is accepted. Stop raises
 * stopping_, shuts the sockets down to wake blocked threads, joins the threads and closes the
 * sockets last.
 */
#include "ddnsd/DdnsServer.h"

#include <algorithm>
#include <chrono>

#include "plat/Tcp.h"
#include "plat/Udp.h"

namespace ddnsd {
namespace {

// Larger than any request, so that an over-long datagram shows its real size and is ignored.
constexpr size_t kDatagramBuffer = 512;
constexpr size_t kMaxConnections = 64;
constexpr uint32_t kFirstAcceptPauseMs = 10;
constexpr uint32_t kLongestAcceptPauseMs = 1000;

}  // namespace

DdnsServer::DdnsServer(DdnsService& service, ServerOptions options) : service_(service), options_(options) {}

DdnsServer::~DdnsServer() { Stop(); }

bool DdnsServer::Start() {
    stopping_ = false;
    if (options_.udpEnabled) {
        udp_ = plat::OpenUdp(options_.udpPort, options_.bindAddress);
        if (!udp_.Valid() || !plat::ReportLocalAddresses(udp_)) {
            udp_.Close();
            return false;
        }
        // Read back from the socket, since an option of 0 leaves the choice of port to the system.
        udpPort_ = udp_.LocalEndpoint().port;
    }
    if (options_.tcpEnabled) {
        listener_ = plat::ListenTcp(options_.tcpPort, 16, options_.bindAddress);
        if (!listener_.Valid()) {
            udp_.Close();
            return false;
        }
        tcpPort_ = listener_.LocalEndpoint().port;
    }
    if (udp_.Valid()) udpThread_ = std::thread([this] { ServeUdp(); });
    if (listener_.Valid()) acceptThread_ = std::thread([this] { AcceptTcp(); });
    return true;
}

void DdnsServer::Stop() {
    {
        // Set under the mutex the accept pause waits on; otherwise the flag could change between
        // that wait's check and its sleep, and the wake-up would be missed.
        std::lock_guard guard(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    udp_.Shutdown();
    listener_.Shutdown();
    if (udpThread_.joinable()) udpThread_.join();
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard guard(connectionsMutex_);
        for (auto& connection : connections_) connection->socket.Shutdown();
    }
    // The accept thread has ended, so nothing else changes the list and it can be walked without
    // the lock. The joins must come before clear, because destroying a joinable std::thread
    // terminates the process.
    for (auto& connection : connections_)
        if (connection->thread.joinable()) connection->thread.join();
    connections_.clear();
    udp_.Close();
    listener_.Close();
}

void DdnsServer::ServeUdp() {
    uint8_t buffer[kDatagramBuffer];
    while (!stopping_) {
        plat::Ipv4Endpoint from;
        uint32_t askedAddress = 0;
        long size = plat::ReceiveDatagramAt(udp_, buffer, sizeof buffer, &from, &askedAddress);
        if (size <= 0 || static_cast<size_t>(size) > sizeof buffer) continue;
        // Clients accept answers only from the address they asked, which on a host with several
        // addresses need not be the one the kernel would pick.
        if (auto answer = service_.Handle(buffer, static_cast<size_t>(size), from.address))
            plat::SendDatagramFrom(udp_, answer->data(), answer->size(), from, askedAddress);
    }
}

void DdnsServer::AcceptTcp() {
    uint32_t pauseMs = 0;
    while (!stopping_) {
        plat::Ipv4Endpoint peer;
        plat::Socket socket = plat::AcceptTcp(listener_, &peer);
        if (!socket.Valid()) {
            // Out of descriptors or memory the pending connection stays queued and accept fails
            // again at once: wait, longer each time, instead of spinning.
            ++failedAccepts_;
            // Doubles from 10 ms: 20, 40 and so on to 640, then stays at 1000. The next successful
            // accept resets it to 0.
            pauseMs = pauseMs == 0 ? kFirstAcceptPauseMs : std::min(pauseMs * 2, kLongestAcceptPauseMs);
            std::unique_lock lock(stopMutex_);
            stopWake_.wait_for(lock, std::chrono::milliseconds(pauseMs), [this] { return stopping_.load(); });
            continue;
        }
        pauseMs = 0;
        // Done before counting, so that finished connections do not use up places. It locks
        // connectionsMutex_ itself and so must run before the guard below.
        ReapFinishedConnections();
        std::lock_guard guard(connectionsMutex_);
        if (stopping_ || connections_.size() >= kMaxConnections) continue;  // dropped: closed at once
        const auto fromPeer = std::count_if(connections_.begin(), connections_.end(), [&](const auto& held) {
            return held->peerAddress == peer.address;
        });
        // With a limit of 4, a peer holding three connections gets a fourth, and the next one is
        // closed as socket goes out of scope.
        if (static_cast<size_t>(fromPeer) >= options_.tcpConnectionsPerAddress) continue;
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        connection->peerAddress = peer.address;
        // The list owns the Connection through a pointer, so this reference stays valid for the
        // thread while other entries come and go.
        Connection& started = *connection;
        connections_.push_back(std::move(connection));
        started.thread = std::thread([this, &started] { ServeConnection(started); });
    }
}

void DdnsServer::ServeConnection(Connection& connection) {
    const plat::Socket& socket = connection.socket;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.tcpRequestDeadlineMs);
    // Receives exactly size bytes before the request's deadline, however slowly they trickle in.
    const auto receive = [&](uint8_t* buffer, size_t size) {
        for (size_t got = 0; got < size;) {
            // The time left is worked out again for each receive: with 3000 ms in all and 1000
            // gone, the next may wait 2000. A fixed timeout would start afresh with each byte.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !socket.SetReceiveTimeout(static_cast<uint32_t>(left.count()))) return false;
            const long n = plat::ReceiveOnce(socket, buffer + got, size - got);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    };
    uint8_t request[rec::kHndsLargestMessage];
    if (receive(request, rec::kHndsHeaderSize)) {
        // The header's code decides how many bytes are still to come. A size of 0 ends the request
        // here, before the subtraction below could wrap around.
        size_t size = rec::RequestSize(rec::PeekRequestCode(request, rec::kHndsHeaderSize));
        if (size > 0 && receive(request + rec::kHndsHeaderSize, size - rec::kHndsHeaderSize)) {
            // The clients read the answer with one receive, so it goes out in one send.
            if (auto answer = service_.Handle(request, size, connection.peerAddress))
                plat::SendOnce(socket, answer->data(), answer->size());
        }
    }
    // Only shut down, not closed: Stop may still call Shutdown on this socket from its own thread.
    // The Connection is destroyed after this thread is joined.
    socket.Shutdown();
    connection.finished = true;
}

void DdnsServer::ReapFinishedConnections() {
    std::lock_guard guard(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        // The flag is the last thing the connection's thread sets, so the join hardly waits.
        if ((*it)->finished) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ddnsd
