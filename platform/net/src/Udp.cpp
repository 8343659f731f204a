#include "plat/Udp.h"

#include <cerrno>
#include <sys/socket.h>

#include "SockAddr.h"

namespace plat {

Socket OpenUdp(uint16_t port, uint32_t bindAddress) {
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return {};
    sockaddr_in local = detail::ToSockAddr(bindAddress, port);
    if (::bind(socket.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return {};
    return socket;
}

bool SendDatagram(const Socket& socket, const void* data, size_t size, const Ipv4Endpoint& to) {
    sockaddr_in remote = detail::ToSockAddr(to.address, to.port);
    for (;;) {
        ssize_t sent = ::sendto(socket.Fd(), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&remote),
                                sizeof remote);
        if (sent >= 0) return static_cast<size_t>(sent) == size;
        if (errno != EINTR) return false;
    }
}

long ReceiveDatagram(const Socket& socket, void* buffer, size_t capacity, Ipv4Endpoint* from) {
    for (;;) {
        sockaddr_in remote{};
        socklen_t length = sizeof remote;
        // MSG_TRUNC makes Linux report the datagram's real size instead of the part that fitted.
        ssize_t received = ::recvfrom(socket.Fd(), buffer, capacity, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&remote), &length);
        if (received >= 0) {
            // A shut-down socket returns 0 without a sender; it is no datagram.
            if (received == 0 && length == 0) return -1;
            if (from) *from = detail::FromSockAddr(remote);
            return static_cast<long>(received);
        }
        if (errno != EINTR) return -1;
    }
}

}  // namespace plat
