/*
 * Opens, accepts and connects TCP sockets and moves bytes over them. A new descriptor goes
 * straight into a Socket, so an early return from the function that made it closes it. Accept,
 * poll, send and receive calls interrupted by a signal are repeated rather than reported. SendAll
 * and ReceiveExact loop over the single-call functions to hide the partial transfers a byte stream
 * allows.
 */
#include "plat/Tcp.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "SockAddr.h"

namespace plat {

Socket ListenTcp(uint16_t port, int backlog, uint32_t bindAddress) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return {};
    int on = 1;
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local = detail::ToSockAddr(bindAddress, port);
    if (::bind(socket.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return {};
    if (::listen(socket.Fd(), backlog) != 0) return {};
    return socket;
}

Socket AcceptTcp(const Socket& listener, Ipv4Endpoint* peer) {
    for (;;) {
        sockaddr_in remote{};
        socklen_t length = sizeof remote;
        int fd = ::accept4(listener.Fd(), reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
        if (fd >= 0) {
            if (peer) *peer = detail::FromSockAddr(remote);
            return Socket(fd);
        }
        if (errno != EINTR) return {};
    }
}

Socket OpenTcp() { return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool ConnectTcp(const Socket& socket, const Ipv4Endpoint& remote, uint32_t timeoutMs) {
    // Non-blocking mode lets poll bound the wait; a blocking connect would last as long as the
    // kernel's own time-out. After a failed return further down the socket is still non-blocking.
    if (!socket.Valid() || !socket.SetNonBlocking(true)) return false;
    sockaddr_in address = detail::ToSockAddr(remote.address, remote.port);
    if (::connect(socket.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // EINPROGRESS means the handshake has begun and goes on in the background; other errors
        // end the attempt.
        if (errno != EINPROGRESS) return false;
        pollfd waiting{socket.Fd(), POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(timeoutMs));
        } while (ready < 0 && errno == EINTR);
        // Zero is the time-out, below zero a failed poll.
        if (ready <= 0) return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    return socket.SetNonBlocking(false);
}

Socket ConnectTcp(const Ipv4Endpoint& remote, uint32_t timeoutMs) {
    Socket socket = OpenTcp();
    if (!ConnectTcp(socket, remote, timeoutMs)) return {};
    return socket;
}

long SendOnce(const Socket& socket, const void* data, size_t size) {
    for (;;) {
        ssize_t sent = ::send(socket.Fd(), data, size, MSG_NOSIGNAL);
        if (sent >= 0 || errno != EINTR) return static_cast<long>(sent);
    }
}

bool SendAll(const Socket& socket, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        long sent = SendOnce(socket, next, size);
        // A result of 0 also ends the loop, which would otherwise repeat without progress.
        if (sent <= 0) return false;
        next += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

long ReceiveOnce(const Socket& socket, void* buffer, size_t capacity) {
    for (;;) {
        ssize_t received = ::recv(socket.Fd(), buffer, capacity, 0);
        if (received >= 0 || errno != EINTR) return static_cast<long>(received);
    }
}

long ReceiveNow(const Socket& socket, void* buffer, size_t capacity) {
    for (;;) {
        ssize_t received = ::recv(socket.Fd(), buffer, capacity, MSG_DONTWAIT);
        if (received >= 0 || errno != EINTR) return static_cast<long>(received);
    }
}

bool PeerClosedAndAllRead(const Socket& socket) {
    char byte;
    for (;;) {
        // MSG_PEEK leaves the byte in the queue for the next real receive. A result of 1 means
        // unread data and gives false, 0 means the peer's close and gives true, EAGAIN means open
        // but quiet and gives false.
        const ssize_t received = ::recv(socket.Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (received >= 0) return received == 0;
        if (errno != EINTR) return errno != EAGAIN && errno != EWOULDBLOCK;  // a reset or a failure
    }
}

bool ReceiveExact(const Socket& socket, void* buffer, size_t size) {
    char* next = static_cast<char*>(buffer);
    while (size > 0) {
        // Asks only for what is still missing, so bytes of a following message stay unread: for
        // size 5 arriving as 3 and 2, the second call asks for 2.
        long received = ReceiveOnce(socket, next, size);
        if (received <= 0) return false;
        next += received;
        size -= static_cast<size_t>(received);
    }
    return true;
}

}  // namespace plat
