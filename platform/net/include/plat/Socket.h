#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace plat {

// An IPv4 address and port. The address is kept in network byte order, as connections report it
// and as the protocols carry it; the port is in host order.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const Ipv4Endpoint&) const = default;
};

// Network-order address of dotted text such as "127.0.0.1"; false when the text is no address.
bool ParseIpv4(const std::string& text, uint32_t& address);
// Dotted text of a network-order address.
std::string FormatIpv4(uint32_t address);
// Network-order loopback address 127.0.0.1.
uint32_t LoopbackIpv4();

// Owns one socket descriptor; closes it when destroyed. Move-only.
//
// Shutdown may be called from another thread while the owner is blocked in a call on the socket:
// on Linux closing a descriptor does not wake a thread blocked in accept or recv, shutting it down
// does. Close only once no other thread can still use the descriptor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : fd_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Valid() const { return fd_.load() >= 0; }
    int Fd() const { return fd_.load(); }
    int Release() { return fd_.exchange(-1); }
    void Close();
    // Ends both directions so that blocked callers return; the descriptor stays open.
    void Shutdown() const;
    // Ends receiving only (a blocked recv returns 0); what is still to be sent can go out.
    void ShutdownReceive() const;

    // Receive time-out for recv/recvfrom/accept; 0 waits for ever.
    bool SetReceiveTimeout(uint32_t milliseconds) const;
    bool SetSendBuffer(int bytes) const;
    // TCP: acknowledges what has come at once instead of after the delayed-acknowledgement time.
    // The kernel keeps this only for a while, so a receiver that wants it throughout sets it
    // again after each receive.
    bool AckPromptly() const;
    bool SetNonBlocking(bool nonBlocking) const;
    // The address and port the socket is bound to (port 0 when unbound or on failure).
    Ipv4Endpoint LocalEndpoint() const;

private:
    std::atomic<int> fd_{-1};
};

}  // namespace plat
