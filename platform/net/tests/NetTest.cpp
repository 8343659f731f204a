// Sockets over 127.0.0.1 on ephemeral ports.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "plat/Resolve.h"
#include "plat/Thread.h"
#include "plat/Tcp.h"
#include "plat/Udp.h"

namespace {

using plat::Ipv4Endpoint;
using plat::Socket;

Ipv4Endpoint LoopbackOf(const Socket& socket) { return {plat::LoopbackIpv4(), socket.LocalEndpoint().port}; }

TEST(TcpTest, ConnectAcceptAndExchangeBothWays) {
    Socket listener = plat::ListenTcp(0);
    ASSERT_TRUE(listener.Valid());
    ASSERT_NE(listener.LocalEndpoint().port, 0);

    // The kernel completes the handshake into the listener's backlog, so connecting before
    // AcceptTcp works on one thread.
    Socket client = plat::ConnectTcp(LoopbackOf(listener), 2000);
    ASSERT_TRUE(client.Valid());
    Ipv4Endpoint peer;
    Socket server = plat::AcceptTcp(listener, &peer);
    ASSERT_TRUE(server.Valid());
    EXPECT_EQ(peer.address, plat::LoopbackIpv4());
    // The accepted peer port is the one the kernel chose for the client when it connected.
    EXPECT_EQ(peer.port, client.LocalEndpoint().port);

    ASSERT_TRUE(plat::SendAll(client, "hello", 5));
    char text[5];
    // TCP may deliver the five bytes in pieces, so the exact form is used.
    ASSERT_TRUE(plat::ReceiveExact(server, text, sizeof text));
    EXPECT_EQ(std::string(text, 5), "hello");

    ASSERT_TRUE(plat::SendAll(server, "ok", 2));
    char answer[8];
    EXPECT_EQ(plat::ReceiveOnce(client, answer, sizeof answer), 2);

    server.Close();
    // The server has read everything sent to it, so its close arrives as an orderly end, 0, rather
    // than a reset.
    EXPECT_EQ(plat::ReceiveOnce(client, answer, sizeof answer), 0);
}

TEST(TcpTest, ConnectToClosedPortFailsAtOnce) {
    // A port that was just free: the refused connect must not pass for a connection.
    uint16_t port;
    {
        // The listener closes at the end of this block, leaving a port number to which a connect
        // is refused.
        Socket probe = plat::ListenTcp(0);
        port = probe.LocalEndpoint().port;
    }
    Socket client = plat::ConnectTcp({plat::LoopbackIpv4(), port}, 2000);
    EXPECT_FALSE(client.Valid());
}

TEST(TcpTest, ListenAgainOnPortWithConnectionInTimeWait) {
    Socket listener = plat::ListenTcp(0);
    uint16_t port = listener.LocalEndpoint().port;
    {
        Socket client = plat::ConnectTcp(LoopbackOf(listener), 2000);
        Socket server = plat::AcceptTcp(listener);
        ASSERT_TRUE(server.Valid());
        server.Close();  // the server side closes first and keeps TIME_WAIT
    }
    listener.Close();
    // The port is asked for by number this time; without SO_REUSEADDR the bind would fail while
    // the old connection is in TIME_WAIT.
    Socket again = plat::ListenTcp(port);
    EXPECT_TRUE(again.Valid());
}

TEST(TcpTest, SendToResetPeerFailsWithoutSignal) {
    Socket listener = plat::ListenTcp(0);
    Socket client = plat::ConnectTcp(LoopbackOf(listener), 2000);
    Socket server = plat::AcceptTcp(listener);
    server.Close();
    // Up to 64 blocks of 65536 bytes, 4 MiB in all, give the reset time to come back.
    std::array<char, 65536> block{};
    bool failed = false;
    // The first sends may still be buffered; a later one meets the reset and must fail, not kill us.
    for (int i = 0; i < 64 && !failed; ++i) failed = !plat::SendAll(client, block.data(), block.size());
    EXPECT_TRUE(failed);
}

TEST(TcpTest, ShutdownWakesBlockedReceiveAndAccept) {
    Socket listener = plat::ListenTcp(0);
    Socket client = plat::ConnectTcp(LoopbackOf(listener), 2000);
    Socket server = plat::AcceptTcp(listener);

    // Both results start at values the checks reject, so passing shows that the threads really
    // stored an outcome.
    long received = 1;
    std::thread reader([&] {
        char byte;
        received = plat::ReceiveOnce(server, &byte, 1);
    });
    bool accepted = true;
    std::thread acceptor([&] { accepted = plat::AcceptTcp(listener).Valid(); });
    // The order against the threads does not matter: a receive or accept begun after the shutdown
    // returns at once as well.
    server.Shutdown();
    listener.Shutdown();
    // The results are plain variables written by the threads, so they may be read only after the
    // joins.
    reader.join();
    acceptor.join();
    EXPECT_LE(received, 0);
    EXPECT_FALSE(accepted);
}

TEST(TcpTest, ReceiveTimesOut) {
    Socket listener = plat::ListenTcp(0);
    Socket client = plat::ConnectTcp(LoopbackOf(listener), 2000);
    Socket server = plat::AcceptTcp(listener);
    ASSERT_TRUE(server.SetReceiveTimeout(50));
    char byte;
    EXPECT_EQ(plat::ReceiveOnce(server, &byte, 1), -1);
}

TEST(UdpTest, DatagramCarriesSenderAndRealSize) {
    Socket receiver = plat::OpenUdp();
    Socket sender = plat::OpenUdp();
    ASSERT_TRUE(receiver.Valid() && sender.Valid());
    // Turns a lost datagram into a failed check instead of a hang.
    ASSERT_TRUE(receiver.SetReceiveTimeout(2000));

    std::array<uint8_t, 32> longer{};
    longer.fill(7);
    ASSERT_TRUE(plat::SendDatagram(sender, longer.data(), longer.size(), LoopbackOf(receiver)));
    ASSERT_TRUE(plat::SendDatagram(sender, longer.data(), 12, LoopbackOf(receiver)));

    // A 32-byte datagram read into 12 bytes reports 32, so it is not mistaken for a 12-byte one.
    std::array<uint8_t, 12> buffer{};
    Ipv4Endpoint from;
    EXPECT_EQ(plat::ReceiveDatagram(receiver, buffer.data(), buffer.size(), &from), 32);
    EXPECT_EQ(from.address, plat::LoopbackIpv4());
    EXPECT_EQ(from.port, sender.LocalEndpoint().port);
    // The 20 bytes that did not fit were discarded with the first datagram, so this read gets the
    // second one whole.
    EXPECT_EQ(plat::ReceiveDatagram(receiver, buffer.data(), buffer.size(), &from), 12);
    EXPECT_EQ(buffer[11], 7);
}

TEST(UdpTest, ReceiveTimesOutAndShutdownWakesReader) {
    Socket receiver = plat::OpenUdp();
    ASSERT_TRUE(receiver.SetReceiveTimeout(50));
    char buffer[8];
    EXPECT_EQ(plat::ReceiveDatagram(receiver, buffer, sizeof buffer), -1);

    // With no time-out left, the read ends through the shutdown and not by waiting long enough.
    ASSERT_TRUE(receiver.SetReceiveTimeout(0));
    // Starts at 0, so the -1 checked below must come from the reader.
    long received = 0;
    std::thread reader([&] { received = plat::ReceiveDatagram(receiver, buffer, sizeof buffer); });
    receiver.Shutdown();
    reader.join();
    EXPECT_EQ(received, -1);
}

TEST(ResolveTest, NamesAndDottedText) {
    uint32_t address = 0;
    ASSERT_TRUE(plat::ResolveIpv4("127.0.0.1", address));
    EXPECT_EQ(address, plat::LoopbackIpv4());
    ASSERT_TRUE(plat::ResolveIpv4("localhost", address));
    // Any address starting with 127. passes, since a system may map localhost to another one than
    // 127.0.0.1.
    EXPECT_EQ(plat::FormatIpv4(address).rfind("127.", 0), 0u);
    EXPECT_FALSE(plat::ResolveIpv4("", address));
    // The top-level name invalid is reserved so that it never resolves.
    EXPECT_FALSE(plat::ResolveIpv4("no-such-host.invalid", address));

    EXPECT_TRUE(plat::ParseIpv4("10.1.2.3", address));
    EXPECT_EQ(plat::FormatIpv4(address), "10.1.2.3");
    EXPECT_FALSE(plat::ParseIpv4("10.1.2", address));
}

}  // namespace

namespace {

TEST(TcpTest, ShutdownEndsConnectInProgress) {
    // 192.0.2.1 (TEST-NET-1) is never routed, so the connect stays pending until shut down or
    // failed at once when the machine has no route at all; either way it must not succeed.
    plat::Socket socket = plat::OpenTcp();
    ASSERT_TRUE(socket.Valid());
    uint32_t unroutable = 0;
    ASSERT_TRUE(plat::ParseIpv4("192.0.2.1", unroutable));
    // Starts true so that a connector that stored nothing would fail the check.
    bool connected = true;
    std::thread connector([&] { connected = plat::ConnectTcp(socket, {unroutable, 9}, 5000); });
    plat::SleepMs(20);  // not a timing assertion: the result is the same whether the connect began or not
    socket.Shutdown();
    connector.join();
    EXPECT_FALSE(connected);
}

}  // namespace
