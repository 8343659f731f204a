/*
 * Sends and receives single datagrams, optionally with the local address they use. The plain
 * functions forward to the address-aware ones with 0 or null, so there is one send path and one
 * receive path. The local address travels beside the data as an IP_PKTINFO control message; on
 * receiving, it appears only after ReportLocalAddresses has turned it on for the socket.
 */
#include "plat/Udp.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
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

namespace {

bool SendMessage(const Socket& socket, const msghdr& message, size_t size) {
    for (;;) {
        ssize_t sent = ::sendmsg(socket.Fd(), &message, MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<size_t>(sent) == size;
        if (errno != EINTR) return false;
    }
}

}  // namespace

bool SendDatagram(const Socket& socket, const void* data, size_t size, const Ipv4Endpoint& to) {
    return SendDatagramFrom(socket, data, size, to, 0);
}

bool SendDatagramFrom(const Socket& socket, const void* data, size_t size, const Ipv4Endpoint& to,
                      uint32_t localAddress) {
    sockaddr_in remote = detail::ToSockAddr(to.address, to.port);
    // iovec has no const form; sendmsg only reads the data.
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_name = &remote;
    message.msg_namelen = sizeof remote;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for one in_pktinfo with its header; the alignment is needed because the buffer is
    // accessed through cmsghdr pointers.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // With 0 the control pointer and length stay empty, and the kernel picks the source address.
    if (localAddress != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // On sending, ipi_spec_dst is the source address; the interface index stays 0, which
        // leaves the interface to routing.
        info.ipi_spec_dst.s_addr = localAddress;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return SendMessage(socket, message, size);
}

bool ReportLocalAddresses(const Socket& socket) {
    int on = 1;
    return ::setsockopt(socket.Fd(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
}

long ReceiveDatagram(const Socket& socket, void* buffer, size_t capacity, Ipv4Endpoint* from) {
    return ReceiveDatagramAt(socket, buffer, capacity, from, nullptr);
}

long ReceiveDatagramAt(const Socket& socket, void* buffer, size_t capacity, Ipv4Endpoint* from,
                       uint32_t* localAddress) {
    for (;;) {
        // Rebuilt on each pass because recvmsg writes the name and control lengths back into the
        // message.
        sockaddr_in remote{};
        iovec part{buffer, capacity};
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &remote;
        message.msg_namelen = sizeof remote;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC makes Linux report the datagram's real size instead of the part that fitted.
        ssize_t received = ::recvmsg(socket.Fd(), &message, MSG_TRUNC);
        // An empty datagram is a real result of 0, told from a shut-down socket by its sender
        // address.
        if (received >= 0) {
            // A shut-down socket returns 0 without a sender; it is no datagram.
            if (received == 0 && message.msg_namelen == 0) return -1;
            if (from) *from = detail::FromSockAddr(remote);
            if (localAddress) {
                *localAddress = 0;
                // The address stays 0 unless an IP_PKTINFO entry is found among the control
                // messages.
                for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                    if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO) continue;
                    in_pktinfo info;
                    // Copied out, since the data of a control message is not guaranteed to be
                    // aligned for in_pktinfo.
                    std::memcpy(&info, CMSG_DATA(header), sizeof info);
                    *localAddress = info.ipi_spec_dst.s_addr;
                }
            }
            return static_cast<long>(received);
        }
        if (errno != EINTR) return -1;
    }
}

}  // namespace plat
