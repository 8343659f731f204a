// The registration dialog against the real DDNS service, run in-process on 127.0.0.1, through the
// operations behind the engine's DDNS exports.
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DDnsRegDlg.h"
#include "GuiFixture.h"
#include "ddnsd/DdnsServer.h"
#include "ddnsd/DdnsService.h"
#include "ddnsd/StationTable.h"
#include "plat/Socket.h"
#include "rec/DdnsHost.h"

namespace {

constexpr uint32_t kPassDeadlineMs = 30000;  // a safety net against hangs, not a timing check
const uint8_t kIdentity[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// What the station's exports do, without the rest of the engine.
struct EngineDdns : DdnsExports {
    int GetLogonResult(int* result, int* detail) override { return rec::DdnsGetLogonResult(result, detail); }
    int GetLogonName(char name[12]) override { return rec::DdnsGetLogonName(name); }
    int GetRegName(char name[12]) override { return rec::DdnsGetRegisterName(name); }
    int Register(const char* name) override { return rec::DdnsHostRegister(name); }
    int GetRegResult(int* result) override { return rec::DdnsGetRegisterResult(result); }
};

}  // namespace

// Runs the dialog, the DDNS client and the DDNS server in one process. The dialog calls
// EngineDdns, which passes each call on to the rec:: client; the client talks to the server over
// loopback, and the server's service stores names in the station table. A test can therefore check
// both what the dialog shows and what the service recorded.
class DdnsServiceTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(table.Open((dir_ / "stations.db").string()));
        service = std::make_unique<ddnsd::DdnsService>(table);
        ddnsd::ServerOptions options;
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // numbers exist only after Start(), which is why the client is set up last.
        options.udpPort = 0;
        options.tcpPort = 0;
        options.bindAddress = plat::LoopbackIpv4();
        server = std::make_unique<ddnsd::DdnsServer>(*service, options);
        ASSERT_TRUE(server->Start());
        rec::DdnsSetTiming({server->TcpPort(), 3000, 10, 3000, 3000});
        ASSERT_EQ(rec::DdnsHostInit(server->UdpPort(), kIdentity, "127.0.0.1", 9880, 9881), 0);
    }
    void TearDown() override
    {
        // The client goes first, while its server is still there to answer, and the table closes
        // last because the service was built on it. Google Test calls TearDown even after a
        // skipped or failed SetUp, so the server may be null here.
        rec::DdnsHostUninit();
        rec::DdnsSetTiming({});
        if (server)
            server->Stop();
        table.Close();
        PageTest::TearDown();
    }
    // Queues a request and waits until the client's worker has done it.
    void Done(int (*request)())
    {
        // The count is read before the request is queued; read afterwards, it could already
        // include the finished pass and the wait would run to its deadline. A failed ASSERT here
        // leaves only this helper, not the calling test.
        const uint64_t before = rec::DdnsCurrentClient()->CompletedPasses();
        ASSERT_EQ(request(), 0);
        ASSERT_TRUE(rec::DdnsCurrentClient()->WaitForPasses(before + 1, kPassDeadlineMs));
    }
    wxString Info1(DDnsRegDlg& dialog)
    {
        return Control<wxStaticText>(&dialog, "wxID_DDNSREGDLG_STATIC_REGINFO_1")->GetLabel();
    }

    // Declared in order of dependence: members are destroyed in reverse, so the server goes before
    // the service and the service before the table.
    ddnsd::StationTable table;
    std::unique_ptr<ddnsd::DdnsService> service;
    std::unique_ptr<ddnsd::DdnsServer> server;
    EngineDdns ddns;
};

TEST_F(DdnsServiceTest, RegistersTheStationNameWithTheService)
{
    Done(rec::DdnsHostLogon);
    auto* dialog = new DDnsRegDlg(frame);
    // With manual polling the test moves the dialog on itself through AdvancePoll(), once the
    // client's worker is known to have finished.
    dialog->SetManualPolling(true);
    dialog->SetExports(&ddns);
    DdnsStartValues start;
    start.logonStarted = true;
    start.serverName = "127.0.0.1";
    dialog->SetStartValues(start);
    dialog->InitDialog();
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STATIC_DDNSREGDLG_CONNECTSTATUS")->GetLabel(), "Connected");
    dialog->AdvancePoll();
    EXPECT_EQ(Info1(*dialog), "You have not registered!");

    // The click queues the registration through EngineDdns::Register, so Done() cannot be used;
    // the same count-then-wait is written out around the click.
    const uint64_t before = rec::DdnsCurrentClient()->CompletedPasses();
    Control<wxTextCtrl>(dialog, "ID_DDNSREGDLG_TEXTCTRL_USERNAME")->ChangeValue("station7");
    Click(Control<wxWindow>(dialog, "ID_DDNSREGDLG_BUTTON_REGISTER"));
    ASSERT_TRUE(rec::DdnsCurrentClient()->WaitForPasses(before + 1, kPassDeadlineMs));
    dialog->AdvancePoll();
    EXPECT_TRUE(ShownBoxes::Saw("Info|Register success!"));
    EXPECT_TRUE(dialog->Registered());
    EXPECT_EQ(dialog->GetReturnCode(), 1);
    const auto record = table.FindByName("station7");
    ASSERT_TRUE(record.has_value());
    // 9881 is the last port given to DdnsHostInit in SetUp, so it has travelled from the client
    // through the server into the table.
    EXPECT_EQ(record->controlPort, 9881);

    // Opened again, the dialog shows the registered name.
    Done(rec::DdnsHostLogon);
    dialog->InitDialog();
    dialog->AdvancePoll();
    EXPECT_EQ(Control<wxTextCtrl>(dialog, "ID_DDNSREGDLG_TEXTCTRL_USERNAME")->GetValue(), "station7");
    EXPECT_EQ(Info1(*dialog), "You have registered already!");
}
