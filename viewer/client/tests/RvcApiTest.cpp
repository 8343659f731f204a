/*
 * Drives the client's flat API as an application would: init, display, login, channels and cells,
 * then exit in reverse order. The API keeps its state between calls, so each test that inits also
 * exits and leaves nothing for the next. The end-to-end test runs against a local FakeStation and
 * an off-screen window, and checks what the station recorded as well as the return codes.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "FakeStation.h"
#include "client/Rvc.h"
#include "plat/HeadlessVideoWindow.h"
#include "plat/Thread.h"
#include "plat/testing/WaitFor.h"
#include "fmt/HncsProtocol.h"

namespace {

using kvl::testing::FakeStation;

TEST(RvcApi, InitRefusesAnUnknownNorm) {
    EXPECT_EQ(RvcInit(2), RVC_E_BAD_NORM);
    // After a refused init no station is known, and exit still succeeds.
    EXPECT_EQ(RvcOpenChannel(plat::LoopbackIpv4(), 0, 0), RVC_E_UNKNOWN_DVR);
    EXPECT_EQ(RvcExit(), RVC_OK);
}

// Counts the render thread's passes: the off-screen display runs its callback in every one.
std::atomic<int> g_osdCalls{0};
void CountOsd(void*, plat::Dc*, const plat::Rect*) { ++g_osdCalls; }

TEST(RvcApi, StationsCellsAndDisplayEndToEnd) {
    ASSERT_EQ(RvcInit(1), RVC_OK);
    int width = 0, height = 0;
    RvcGetVideoSize(&width, &height);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    int cells = 0;
    RvcGetCellCount(&cells);
    EXPECT_EQ(cells, 16);

    plat::HeadlessVideoWindow window({704, 576});
    ASSERT_EQ(RvcInitDisplay(&window, 1), RVC_OK);
    RvcGetCellCount(&cells);
    // The count was 16 before the display was set up, so it has to be read again afterwards.
    EXPECT_EQ(cells, 25);
    EXPECT_EQ(RvcSetDrawCallback(nullptr, nullptr), RVC_E_NULL_CALLBACK);
    EXPECT_EQ(RvcSetDrawCallback(&CountOsd, nullptr), RVC_OK);
    // The 21 entries not listed are 0.
    const int map[25] = {0, 1, 2, 3};
    EXPECT_EQ(RvcSetLayout(6, map), RVC_E_BAD_LAYOUT);
    EXPECT_EQ(RvcSetLayout(4, map), RVC_OK);

    const uint32_t address = htonl(0x7F000021);
    FakeStation station(address);
    ASSERT_TRUE(station.Listening());
    ASSERT_EQ(RvcLogin(address, "admin", "pw", station.TransportPort(), station.ControlPort()), RVC_OK);
    // The address alone decides: the other ports make no difference.
    EXPECT_EQ(RvcLogin(address, "admin", "pw", 1, 2), RVC_E_ALREADY_LOGGED_IN);
    EXPECT_EQ(RvcOpenChannel(htonl(0x7F000022), 16, 0), RVC_E_UNKNOWN_DVR);  // before the channel check
    // With 16 channels the valid numbers are 0 to 15, so 16 is the first one refused.
    EXPECT_EQ(RvcOpenChannel(address, 16, 0), RVC_E_BAD_CHANNEL);
    EXPECT_EQ(RvcOpenChannel(address, -1, 0), RVC_E_BAD_CHANNEL);
    int count = 0, state = 0;
    RvcGetChannelCount(address, &count);
    EXPECT_EQ(count, 16);
    RvcGetLinkState(address, &state);
    EXPECT_EQ(state, 1);

    // PTZ through an empty cell sends nothing; through a live cell it reaches the station channel.
    EXPECT_EQ(RvcPtzControl(3, rec::hncs::ptz::kUp.press, 0, 0), RVC_OK);
    ASSERT_EQ(RvcOpenChannel(address, 9, 3), RVC_OK);
    EXPECT_EQ(RvcPtzControl(3, rec::hncs::ptz::kLeft.press, 1, 2), RVC_OK);
    // Offset 12 is the first field after the header and holds the channel opened in cell 3.
    // Waiting first matters, since the request arrives on the station's thread.
    EXPECT_EQ(station.WaitFor(3, 0).Int(12), 9);
    // Exactly one request proves that the earlier call through the empty cell sent nothing.
    EXPECT_EQ(station.CountOf(3, 0), 1);

    // Cells outside the table are ignored.
    EXPECT_EQ(RvcSetRecord(25, 1), RVC_OK);
    // Starts at a value the call would not give, so the 0 below shows that it was written.
    int ended = 7;
    EXPECT_EQ(RvcIsPlaybackEnd(3, &ended), RVC_OK);
    EXPECT_EQ(ended, 0);
    int saved = 5;
    char path[512];
    const std::string folder = std::filesystem::temp_directory_path() / "kvl-rvc-snapshot";
    // With the folder gone the first snapshot has nowhere to go and reports 0; once it is created,
    // the same call reports 1.
    std::filesystem::remove_all(folder);
    RvcSaveSnapshot(3, folder.c_str(), &saved, path, sizeof path);
    EXPECT_EQ(saved, 0);
    std::filesystem::create_directories(folder);
    RvcSaveSnapshot(3, folder.c_str(), &saved, path, sizeof path);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);

    // The passes go on; what they draw is shown once, as long as it stays the same.
    const int calls = g_osdCalls.load();
    EXPECT_TRUE(plat::testing::WaitFor([&] { return g_osdCalls.load() >= calls + 2; }, plat::testing::kWaitLimit));
    EXPECT_GE(window.FramesPresented(), 1u);
    EXPECT_EQ(RvcExitDisplay(), RVC_OK);
    EXPECT_EQ(RvcExit(), RVC_OK);
    // The connection was logged out on the way.
    EXPECT_EQ(station.WaitFor(1, 2).bytes.size(), 76u);
}

TEST(RvcApi, DisplayThatCannotHoldAnEngineFails) {
    ASSERT_EQ(RvcInit(0), RVC_OK);
    // A failed display still leaves a readable cell count, and both exits succeed.
    EXPECT_EQ(RvcInitDisplay(nullptr, 0), RVC_E_DISPLAY_INIT);
    int cells = 0;
    RvcGetCellCount(&cells);
    EXPECT_EQ(cells, 1);
    EXPECT_EQ(RvcExitDisplay(), RVC_OK);
    EXPECT_EQ(RvcExit(), RVC_OK);
}

TEST(RvcApi, NamesResolveAndPrint) {
    uint32_t ip = 0;
    ASSERT_EQ(RvcResolveHost("127.0.0.1", &ip), RVC_OK);
    // Fits the longest dotted IPv4 text, 15 characters and the terminator.
    char text[16];
    RvcAddressToString(ip, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");
    // The .invalid domain is reserved, so no resolver should find it.
    EXPECT_EQ(RvcResolveHost("no-such-host.invalid", &ip), RVC_E_HOST_NOT_FOUND);
}

}  // namespace
