// Many addresses holding the control port with connections that never log in, log in a byte at a
// time, or keep wrong logins in progress, each opened again as soon as it closes: a viewer at
// another address still gets in and gets live video.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FloodKit.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;

constexpr int kFloodAddresses = 24;     // 127.0.0.1 .. 127.0.0.24
constexpr int kSocketsPerAddress = 4;   // 96 sockets in all
constexpr int kViewerTries = 10;
constexpr int kFloodThreads = 8;  // enough to reconnect hundreds of times a second
const char* const kViewerAddress = "127.0.0.60";

TEST(NetControlFlood, AViewerElsewhereGetsLiveVideoWhileManyAddressesHogTheControlPort) {
    const struct {
        const char* what;
        Hog hog;
    } cases[] = {
        {"connections that never send", Hog::Silent},
        {"logins sent a byte at a time", Hog::ByteAtATime},
        {"wrong logins kept in progress", Hog::WrongLogin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The station's own limits and login throttle: refused logins are answered late.
        rec::NetServerSettings settings;
        settings.floodQuietMs = 1500;  // the end of the flood said soon after it
        ServerFixture fixture(settings);
        LiveFeed feed(*fixture.server);
        testing::internal::CaptureStderr();
        int watched = 0;
        {
            ControlFlood flood(fixture.ControlPort(), FloodSources(0, 1, kFloodAddresses, {c.hog}), kSocketsPerAddress);
            ASSERT_TRUE(WaitUntil([&] { return flood.Connects() >= 2u * kFloodAddresses * kSocketsPerAddress; }, 60000));
            for (int i = 0; i < kViewerTries; ++i) watched += ViewerGetsLiveVideo(fixture, kViewerAddress) ? 1 : 0;
        }
        // The flood is said once, not once per connection turned away, and once more when it is over.
        auto portEvents = [&](int32_t state) {
            size_t count = 0;
            for (const auto& event : fixture.engine.Events())
                if (event.code == KVL_LOG_NET_PORT && event.payload.size() == 8 &&
                    hncs::GetLe32(event.payload.data()) == state)
                    ++count;
            return count;
        };
        EXPECT_TRUE(WaitUntil([&] { return portEvents(KVL_NET_PORT_FLOOD_OVER) > 0; }, 60000)) << "the flood never ended";
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_GE(watched * 2, kViewerTries) << watched << " of " << kViewerTries;
        EXPECT_EQ(portEvents(KVL_NET_PORT_FLOODED), 1u);
        EXPECT_EQ(portEvents(KVL_NET_PORT_FLOOD_OVER), 1u);
        auto lines = [&](const std::string& words) {
            size_t count = 0;
            for (size_t at = said.find(words); at != std::string::npos; at = said.find(words, at + 1)) ++count;
            return count;
        };
        EXPECT_EQ(lines("is flooded"), 1u) << said;
        EXPECT_EQ(lines("network: the flood of connections on the control port " + std::to_string(fixture.ControlPort()) +
                        " is over\n"),
                  1u)
            << said;
    }
}

}  // namespace

namespace {

// Floods that count failures, not only holdings, keep no viewer out: fresh addresses inside a
// flooding /24 and elsewhere, and an address that logged in before, all get live video.
TEST(NetControlFlood, FreshViewersInsideAFloodingNetworkGetLiveVideo) {
    // Under a sanitizer the flood's hundreds of connections a second run several times slower
    // beside the server, and a fresh viewer's 6 s waits are then a matter of luck, not of the
    // server's limits; the plain build keeps the test.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the viewer's own 6 s waits do not fit a sanitizer's slowdown of a flood";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
    GTEST_SKIP() << "the viewer's own 6 s waits do not fit a sanitizer's slowdown of a flood";
#endif
#endif
    const struct {
        const char* what;
        std::vector<FloodSource> sources;
        int socketsPerSource;
        const char* insideSubnet;  // a /24 of the flood, for fresh viewers there
    } cases[] = {
        {"200 addresses in 8 /24s holding silent, byte-at-a-time and wrong-login connections",
         FloodSources(256, 8, 25, {Hog::Silent, Hog::ByteAtATime, Hog::WrongLogin}), 4, "127.1.0."},
        {"60 addresses in 60 /24s reconnecting unknown-name logins", FloodSources(1024, 60, 1, {Hog::UnknownName}),
         4, "127.4.0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerFixture fixture{rec::NetServerSettings{}};  // the station's own limits and throttle
        LiveFeed feed(*fixture.server);
        const std::string known = "127.250.0.1";
        ASSERT_TRUE(ViewerGetsLiveVideo(fixture, known));
        int inside = 0, elsewhere = 0, again = 0;
        {
            ControlFlood flood(fixture.ControlPort(), c.sources, c.socketsPerSource, kFloodThreads);
            const uint64_t held = c.sources.size() * static_cast<uint64_t>(c.socketsPerSource);
            ASSERT_TRUE(WaitUntil([&] { return flood.Connects() >= 2 * held; }, 60000));
            for (int i = 0; i < kViewerTries; ++i) {
                inside += ViewerGetsLiveVideo(fixture, c.insideSubnet + std::to_string(200 + i)) ? 1 : 0;
                elsewhere += ViewerGetsLiveVideo(fixture, "127.251.0." + std::to_string(10 + i)) ? 1 : 0;
                again += ViewerGetsLiveVideo(fixture, known) ? 1 : 0;
            }
        }
        std::printf("%s: fresh inside %d, fresh elsewhere %d, known %d of %d\n", c.what, inside, elsewhere, again,
                    kViewerTries);
        EXPECT_GE(inside, kViewerTries - 1);
        EXPECT_GE(elsewhere, kViewerTries - 1);
        EXPECT_EQ(again, kViewerTries);
    }
}

}  // namespace
