// The DDNS client's refused logon reaches the engine's log callback as one event.
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "EngineFixture.h"
#include "plat/Udp.h"
#include "fmt/HndsProtocol.h"

namespace {

using enginetest::Board;
using enginetest::EngineTest;

// Keeps the first word of each DDNS logon event in order of arrival. Both words are copied from
// the payload, but the second is not used. The lock lets the test read the list while the callback
// may be adding to it.
struct DdnsLog {
    static void OnLog(void* user, int code, const void* payload, int) {
        if (code != KVL_LOG_DDNS_LOGON || payload == nullptr) return;
        int32_t words[2];
        std::memcpy(words, payload, sizeof words);
        auto* self = static_cast<DdnsLog*>(user);
        std::lock_guard guard(self->lock);
        self->states.push_back(words[0]);
    }
    std::vector<int> States() {
        std::lock_guard guard(lock);
        return states;
    }
    std::mutex lock;
    std::vector<int> states;
};

// A service that refuses every logon twice, then accepts one: one event each way.
TEST_F(EngineTest, ARefusedDdnsLogonIsOneLogEventAndItsEndAnother) {
    Init({Board(1, 2, 4)});
    DdnsLog log;
    ASSERT_EQ(KvlRegisterLogCallBack(&DdnsLog::OnLog, &log), 0);
    // Port 0 lets the system choose a free one; the engine is then told which port that was.
    plat::Socket service = plat::OpenUdp(0, plat::LoopbackIpv4());
    ASSERT_TRUE(service.Valid());
    // A request that never comes fails the test after 30 seconds instead of blocking it for good.
    service.SetReceiveTimeout(30000);
    BoardIdentity identity{};
    ASSERT_EQ(KvlDDnsHostInit(service.LocalEndpoint().port, &identity, "127.0.0.1", 9880, 9881), 0);
    // Answers one logon request with the result.
    const auto answer = [&](int32_t result) {
        ASSERT_EQ(KvlDDnsHostLogon(), 0);
        uint8_t request[64];
        plat::Ipv4Endpoint from;
        // The request also supplies the sender's address, which is where the answer has to go.
        ASSERT_EQ(plat::ReceiveDatagram(service, request, sizeof request, &from),
                  static_cast<long>(rec::kHndsLogonRequestSize));
        const auto bytes = rec::HndsLogonAnswer{result, rec::HNDS_DETAIL_FIRST, {}}.Encode();
        plat::SendDatagram(service, bytes.data(), bytes.size(), from);
        int held = 0, detail = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The answer is handled on the engine's side some time after it is sent, so the result is
        // polled, for at most 30 seconds.
        while ((KvlDDnsGetLogonResult(&held, &detail) != 0 || held != result) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(held, result);
    };
    answer(rec::HNDS_LOGON_REFUSED);
    answer(rec::HNDS_LOGON_REFUSED);
    answer(rec::HNDS_LOGON_NOT_REGISTERED);
    // Three answers make two events: the first refusal is reported, the second adds nothing, and
    // the change to another result reports the end of the refusals.
    const std::vector<int> expected = {KVL_DDNS_LOGON_REFUSED, KVL_DDNS_LOGON_ACCEPTED_AGAIN};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.States().size() < expected.size() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Compares the whole list, so an extra event for the second refusal would show here.
    EXPECT_EQ(log.States(), expected);
    EXPECT_EQ(KvlDDnsHostUninit(), 0);
}

}  // namespace
