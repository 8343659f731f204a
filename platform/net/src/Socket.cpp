/*
 * Implements address text conversion and the descriptor operations of Socket as thin calls to the
 * system. The descriptor sits in an atomic that is exchanged for -1 when it is given up, so one
 * caller gets each value and it is closed once. Setters report failure by false, and on an empty
 * socket they fail because the system refuses descriptor -1.
 */
#include "plat/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

bool ParseIpv4(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    // inet_pton wants all four decimal parts, so 10.1.2 is refused; the caller's address then
    // keeps its value.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    address = parsed.s_addr;
    return true;
}

std::string FormatIpv4(uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

uint32_t LoopbackIpv4() { return htonl(INADDR_LOOPBACK); }

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_.store(other.Release());
    }
    return *this;
}

void Socket::Close() {
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void Socket::Shutdown() const {
    int fd = fd_.load();
    // Unconnected UDP sockets report ENOTCONN but are still marked shut and their readers woken.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void Socket::ShutdownReceive() const {
    int fd = fd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RD);
}

bool Socket::SetReceiveTimeout(uint32_t milliseconds) const {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    // The remainder goes into microseconds: 1500 ms becomes 1 s and 500000 us.
    tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return ::setsockopt(Fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool Socket::AckPromptly() const {
    int on = 1;
    return ::setsockopt(Fd(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on) == 0;
}

bool Socket::SetSendBuffer(int bytes) const {
    return ::setsockopt(Fd(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool Socket::SetNonBlocking(bool nonBlocking) const {
    int flags = ::fcntl(Fd(), F_GETFL, 0);
    if (flags < 0) return false;
    // The other status flags were read first and are kept.
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(Fd(), F_SETFL, flags) == 0;
}

Ipv4Endpoint Socket::LocalEndpoint() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(Fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
    return {local.sin_addr.s_addr, ntohs(local.sin_port)};
}

}  // namespace plat
