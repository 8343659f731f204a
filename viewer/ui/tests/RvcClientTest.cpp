#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "kvlie/ClientApi.h"
#include "kvlie/ViewerLogic.h"
#include "kvlres/ResourceIds.h"

namespace {
using namespace kvlie;

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A loopback port nothing listens on: bound once by the kernel's choice, then released.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = kLoopback;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class ViewerRvcClient : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Client().Init(1), RVC_OK); }
    void TearDown() override { Client().Exit(); }
};

TEST_F(ViewerRvcClient, ControlUsesTheNetworkClientByDefault) {
    EXPECT_EQ(&Client(), BuiltInClient());
    EXPECT_NE(&Client(), StandInClient());
    SetClient(StandInClient());
    EXPECT_EQ(&Client(), StandInClient());
    SetClient(nullptr);
    EXPECT_EQ(&Client(), BuiltInClient());
}

TEST_F(ViewerRvcClient, LoginToAClosedPortIsANetworkError) {
    const int port = ClosedPort();
    ASSERT_GT(port, 0);
    const int result = Client().Login(kLoopback, "admin", "secret", port, port);
    EXPECT_EQ(result, RVC_E_NETWORK);
    EXPECT_EQ(LoginResultString(result), kvlres::IDS_CONNECT_FAILED);  // the generic connection failure message
    // A failed login leaves no station behind.
    int count = -1;
    EXPECT_EQ(Client().GetChannelCount(kLoopback, &count), RVC_E_UNKNOWN_DVR);
    // Ports the stations cannot use fail the same way without a connection attempt.
    EXPECT_EQ(Client().Login(kLoopback, "admin", "secret", 0, port), RVC_E_NETWORK);
    EXPECT_EQ(Client().Login(kLoopback, "admin", "secret", port, 70000), RVC_E_NETWORK);
}

TEST_F(ViewerRvcClient, CallsWithoutAStationMapToTheLibraryResults) {
    uint32_t address = 0;
    EXPECT_EQ(Client().ResolveHost("127.0.0.1", &address), RVC_OK);
    EXPECT_EQ(address, kLoopback);  // network byte order, as the login takes it
    EXPECT_NE(Client().ResolveHost("no-such-host.invalid", &address), RVC_OK);

    int width = 0, height = 0;
    EXPECT_EQ(Client().GetVideoSize(&width, &height), RVC_OK);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);  // PAL

    EXPECT_NE(Client().SetDrawCallback(nullptr, nullptr), RVC_OK);
    EXPECT_NE(Client().InitDisplay(nullptr, 0), RVC_OK);

    char text[32] = {};
    ::SYSTEMTIME day{};
    day.wYear = 2024, day.wMonth = 3, day.wDay = 9, day.wDayOfWeek = 'C';
    EXPECT_EQ(Client().SearchRecords(kLoopback, 0, day, 2), RVC_E_UNKNOWN_DVR);
    EXPECT_EQ(Client().GetRecordItem(kLoopback, 0, 0, text), RVC_E_UNKNOWN_DVR);
    EXPECT_EQ(Client().StartPlayback(kLoopback, 0, day, 0), RVC_E_UNKNOWN_DVR);
    EXPECT_EQ(Client().OpenChannel(kLoopback, 0, 0), RVC_E_UNKNOWN_DVR);
    int ended = -1;
    EXPECT_EQ(Client().IsPlaybackEnd(0, &ended), RVC_OK);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(Client().PtzControl(0, 2, 0, 0), RVC_OK);  // a cell without a station sends nothing
}

}  // namespace
