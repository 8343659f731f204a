// Receives cut into requests: joined requests, a peer's short and long requests, junk, and a
// request cut off by a full buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fmt/RequestFramer.h"

namespace {

namespace hncs = rec::hncs;
using Bytes = std::vector<uint8_t>;

// Keeps the order of the parts, as TCP does when it delivers several sends in one receive.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Works on its own copy, so the caller's request stays whole for other cases. A size above the
// request's length would pad it with zeros instead.
Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Feeds each receive to one framer and lists the sizes of the requests it gives.
std::vector<size_t> Sizes(const std::vector<Bytes>& receives) {
    // Each case gets a new framer, so no half request carries over from another case; within a
    // case the same framer must hold the cut part between receives.
    hncs::RequestFramer framer;
    std::vector<size_t> sizes;
    for (const Bytes& bytes : receives) {
        // A receive has to fit behind the bytes still waiting. With five PTZ requests, four are
        // taken and 16 bytes stay, then the last 12 arrive.
        EXPECT_LE(bytes.size(), framer.Room());
        std::memcpy(framer.Space(), bytes.data(), bytes.size());
        framer.Received(bytes.size());
        // Takes requests until none is ready before the next receive is fed, which frees the room
        // they held.
        hncs::Request request;
        while (framer.Next(request)) sizes.push_back(request.received);
    }
    return sizes;
}

// A login or a first header that is cut waits for its rest, while another request cut short is
// taken as it is, unless the cut comes from a full buffer: 4 x 28 + 16 = 128 bytes. Bytes that
// start no request stay with the one before them, so a 76-byte login and 4 bytes of junk give 80.
TEST(RequestFramer, CutsReceivesIntoRequests) {
    const Bytes ptz = hncs::PtzRequest(0, 2, 0, 0);
    const Bytes heartbeat = hncs::Heartbeat();
    const Bytes live = hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 3);
    const Bytes login = hncs::LoginRequest("alice", "secret");
    const Bytes search = hncs::SearchRequest(0, hncs::SEARCH_HOURS, {});
    const struct {
        const char* what;
        std::vector<Bytes> receives;
        std::vector<size_t> sizes;
    } cases[] = {
        {"one request", {ptz}, {28}},
        {"a button's press and release joined", {Join({ptz, ptz})}, {28, 28}},
        {"heartbeat and live open joined", {Join({heartbeat, live})}, {16, 16}},
        {"login and search joined", {Join({login, search})}, {76, 36}},
        {"a peer's short request", {Cut(search, 14)}, {14}},
        {"a short request after a whole one", {Join({ptz, Cut(live, 12)})}, {28, 12}},
        {"junk after a request stays with it", {Join({login, Bytes(4, 0xAB)})}, {80}},
        {"zeros after a request stay with it", {Join({ptz, Bytes(20, 0)})}, {48}},
        {"a login cut into segments waits for its rest",
         {Cut(login, 40), Bytes(login.begin() + 40, login.end())}, {76}},
        {"a first header cut short waits for its rest", {Cut(login, 7), Bytes(login.begin() + 7, login.end())}, {76}},
        {"a login cut after a whole request", {Join({heartbeat, Cut(login, 30)}), Bytes(login.begin() + 30, login.end())},
         {16, 76}},
        {"an unknown class is one receive", {Bytes(128, 0)}, {128}},
        {"an unknown media command is one receive", {Join({hncs::LiveRequest(5, 0), ptz})}, {44}},
        // Five PTZ requests are 140 bytes: the fifth is cut by the full buffer and waits.
        {"a request cut by a full buffer", {Join({ptz, ptz, ptz, ptz, Cut(ptz, 16)}), Bytes(ptz.begin() + 16, ptz.end())},
         {28, 28, 28, 28, 28}},
        {"a header cut by a full buffer",
         {Join({login, Cut(login, 52)}), Bytes(login.begin() + 52, login.end())},
         {76, 76}},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
    for (const auto& c : cases) EXPECT_EQ(Sizes(c.receives), c.sizes) << c.what;
}

TEST(RequestFramer, EachRequestKeepsItsOwnBytesAndReadsZerosBeyondThem) {
    hncs::RequestFramer framer;
    // 28 + 20 bytes: the cut leaves the second request its channel and code but drops both
    // parameters.
    const Bytes joined = Join({hncs::PtzRequest(1, 2, 3, 4), Cut(hncs::PtzRequest(5, 6, 7, 8), 20)});
    std::memcpy(framer.Space(), joined.data(), joined.size());
    framer.Received(joined.size());
    hncs::Request first, second, none;
    ASSERT_TRUE(framer.Next(first));
    ASSERT_TRUE(framer.Next(second));
    EXPECT_FALSE(framer.Next(none));
    // Read only after the later Next() calls, so this also shows that taking another request
    // leaves the first one's fields intact.
    EXPECT_EQ(first.Int(hncs::kChannelOffset), 1);
    EXPECT_EQ(first.Int(hncs::kPtzParam2Offset), 4);
    EXPECT_EQ(second.Int(hncs::kChannelOffset), 5);
    EXPECT_EQ(second.Int(hncs::kPtzCodeOffset), 6);
    // The 7 that was sent lies beyond the cut, so the field reads 0 and not bytes left from the
    // first request.
    EXPECT_EQ(second.Int(hncs::kPtzParam1Offset), 0);
    // Both requests were taken and no part waits, so the whole buffer is free again.
    EXPECT_EQ(framer.Room(), hncs::kMaxRequest);
}

}  // namespace
