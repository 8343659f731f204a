// The running station and the DDNS service (the real ddnsd, on ports of the test's own): the
// station logs on at DVR_DDNS_HOST, by default this machine, on the UDP port of its settings
// file's Server Port, and the service keeps it under its address and viewer ports. A logon the
// service refuses (a stranger with the station's identity came first) is one Net Fault row and
// one line on standard error, and the station keeps logging on.
#include <chrono>
#include <cstring>
#include <string>

#include "StationFixture.h"
#include "fmt/HndsProtocol.h"
#include "plat/Udp.h"
#include "plat/testing/WaitFor.h"

namespace {

const fs::path kDdnsd = DDNSD_PROGRAM;
// The identity of the virtual board the station runs on: {0x01020304, board 0, 0, 0, 0}.
const rec::BoardIdentityBytes kStationIdentity = {0x04, 0x03, 0x02, 0x01};

struct DdnsCase {
    const char* name;
    bool strangerFirst;  // another address logs on with the station's identity before the start
};

void PrintTo(const DdnsCase& c, std::ostream* out) { *out << c.name; }

class StationDdns : public OffscreenStationRun, public ::testing::WithParamInterface<DdnsCase> {
protected:
    void TearDown() override
    {
        if (ddnsd > 0) {
            kill(ddnsd, SIGTERM);
            waitpid(ddnsd, nullptr, 0);
        }
        OffscreenStationRun::TearDown();
    }

    // ddnsd on free loopback ports, its table and output in the working folder; the UDP port.
    int StartDdnsd()
    {
        ddnsd = fork();
        if (ddnsd == 0) {
            if (!freopen((work / "ddnsd.out").c_str(), "w", stdout) || !freopen((work / "ddnsd.err").c_str(), "w", stderr))
                _exit(126);
            const std::string program = kDdnsd.string(), db = (work / "ddns.db").string();
            execl(program.c_str(), program.c_str(), "--db", db.c_str(), "--udp-port", "0", "--tcp-port", "0", "--bind",
                  "127.0.0.1", static_cast<char*>(nullptr));
            _exit(127);
        }
        unsigned udp = 0, tcp = 0;
        plat::testing::WaitFor(
            [&] {
                return std::sscanf(ReadAll(work / "ddnsd.out").c_str(), "ddnsd: udp port %u, tcp port %u", &udp, &tcp) ==
                       2;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(20));
        return static_cast<int>(udp);
    }

    // A logon with the station's identity from another loopback address; the service's answer.
    static int32_t StrangerLogon(int udpPort)
    {
        uint32_t from = 0;
        plat::ParseIpv4("127.0.0.5", from);
        plat::Socket stranger = plat::OpenUdp(0, from);
        stranger.SetReceiveTimeout(10000);
        const auto bytes = rec::HndsLogonRequest{4000, 4001, kStationIdentity}.Encode();
        plat::SendDatagram(stranger, bytes.data(), bytes.size(), {plat::LoopbackIpv4(), static_cast<uint16_t>(udpPort)});
        uint8_t answer[64];
        const long size = plat::ReceiveDatagram(stranger, answer, sizeof answer);
        const auto decoded = rec::DecodeLogonAnswer(answer, size > 0 ? static_cast<std::size_t>(size) : 0);
        return decoded ? decoded->result : 0;
    }

    // The service's table: address, transport port, control port and whether online.
    std::string StationEntry() { return Sqlite(work / "ddns.db", "select address, transport_port, control_port, online from stations"); }

    static std::size_t Count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    pid_t ddnsd = -1;
};

TEST_P(StationDdns, LogsOnAtTheServicePortOfItsSettingsAndSaysARefusalOnce)
{
    if (!fs::exists(kDdnsd))
        GTEST_SKIP() << kDdnsd << " is not built";
    const int udpPort = StartDdnsd();
    ASSERT_GT(udpPort, 0) << ReadAll(work / "ddnsd.err");
    Edit("NetBase.xml", "Server", "Port", wxString::Format("%d", udpPort));
    const std::string stranger = "127.0.0.5|4000|4001|1\n";
    if (GetParam().strangerFirst) {
        ASSERT_EQ(StrangerLogon(udpPort), rec::HNDS_LOGON_NOT_REGISTERED);
    }

    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
    const std::string own = "127.0.0.1|" + std::to_string(transportPort) + "|" + std::to_string(controlPort) + "|";
    if (!GetParam().strangerFirst) {
        ASSERT_TRUE(plat::testing::WaitFor([&] { return StationEntry() == own + "1\n"; }, std::chrono::seconds(60),
                                           std::chrono::milliseconds(100)))
            << StationEntry() << ReadAll(work / "ddnsd.err");
        ExpectOrderlyExit(station);
        EXPECT_EQ(ReadAll(work / "station.err").find("DDNS"), std::string::npos) << ReadAll(work / "station.err");
        return;
    }

    // Refused at the start and again at the station's next logon, which comes within two minutes;
    // the stranger keeps the name meanwhile, and the refusal is said once.
    ASSERT_TRUE(WaitForText(work / "station.err", "refused the station's logon"));
    ASSERT_TRUE(plat::testing::WaitFor(
        [&] {
            std::istringstream log(ReadAll(work / "ddnsd.err"));
            std::size_t refusals = 0;
            for (std::string line; std::getline(log, line);)
                refusals += line.rfind("ddnsd: logon refused", 0) == 0 && line.find(" from 127.0.0.1") != std::string::npos;
            return refusals >= 2;
        },
        std::chrono::seconds(200), std::chrono::milliseconds(200)))
        << ReadAll(work / "ddnsd.err");
    EXPECT_EQ(StationEntry(), stranger);
    ExpectOrderlyExit(station);
    EXPECT_EQ(Count(ReadAll(work / "station.err"), "refused the station's logon"), 1u) << ReadAll(work / "station.err");
    const std::vector<fs::path> months = LogFiles();
    ASSERT_EQ(months.size(), 1u);
    const std::string rows =
        Sqlite(months[0], "select User, Value from LogData where Event = 90016 and Value like 'DDNS%' order by rowid");
    EXPECT_EQ(Count(rows, "\n"), 1u) << rows;
    EXPECT_EQ(rows.rfind("|DDNS logon refused", 0), 0u) << rows;
}

INSTANTIATE_TEST_SUITE_P(Service, StationDdns,
                         ::testing::Values(DdnsCase{"Free", false}, DdnsCase{"HeldByAStranger", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
