// The DDNS client through the operations behind the exports, against a capturing stand-in of the
// service (a UDP socket the test answers by hand).
#include "DdnsTestKit.h"

namespace {

using namespace ddns_test;

TEST_F(DdnsClientTest, DatagramsCarryTheExactBytes) {
    CapturingService service;
    Init(service.Port(), ClosedTcpPort(), Patient());

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    EXPECT_EQ(service.Next(), Concat({kMagic, Le32(1002), Le32(kTransportPort), Le32(kControlPort), IdentityBytes(),
                                      Zeros(1)}));
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1402));
    WaitPass(before);
    int result = 0, detail = 0;
    ASSERT_EQ(rec::DdnsGetLogonResult(&result, &detail), 0);
    EXPECT_EQ(result, rec::HNDS_LOGON_NOT_REGISTERED);
    EXPECT_EQ(detail, 1402);

    // A name of all 12 bytes travels without a terminator.
    before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("abcdefghij12"), 0);
    const Bytes name = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', '1', '2'};
    EXPECT_EQ(service.Next(), Concat({kMagic, Le32(1003), Le32(kTransportPort), Le32(kControlPort), name, Zeros(4),
                                      IdentityBytes(), Zeros(41)}));
    service.Answer(RegisterAnswer(rec::HNDS_REGISTER_NAME_TAKEN));
    WaitPass(before);
    EXPECT_EQ(RegisterResult(), rec::HNDS_REGISTER_NAME_TAKEN);

    // A shorter name is NUL-padded.
    before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("\xe4\xb8\xad\xe6\x96\x87"), 0);  // two ideographs, six bytes
    Bytes padded = service.Next();
    ASSERT_EQ(padded.size(), 88u);
    EXPECT_EQ(Bytes(padded.begin() + 16, padded.begin() + 28),
              Concat({{0xe4, 0xb8, 0xad, 0xe6, 0x96, 0x87}, Zeros(6)}));
    service.Answer(RegisterAnswer(rec::HNDS_REGISTER_OK));
    WaitPass(before);

    Done(rec::DdnsHostLogout);
    EXPECT_EQ(service.Next(), Concat({kMagic, Le32(1004), IdentityBytes(), Zeros(1)}));
}

TEST_F(DdnsClientTest, NoServiceMeansNoAnswerAndAFailedRelogonForgetsTheLastOne) {
    CapturingService service;
    Init(service.Port(), ClosedTcpPort(), Quick());

    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::KVL_ERR_DDNS_NO_LOGON_ANSWER);
    while (service.HasMore()) {
    }

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    service.Next();
    service.Answer(LogonAnswer(rec::HNDS_LOGON_REGISTERED, 1400, "cam01"));
    WaitPass(before);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_REGISTERED);

    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::KVL_ERR_DDNS_NO_LOGON_ANSWER);

    // Without a logon answer a registration sends nothing.
    while (service.HasMore()) {
    }
    uint64_t beforeRegister = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("cam02"), 0);
    WaitPass(beforeRegister);
    EXPECT_FALSE(service.HasMore());
    EXPECT_EQ(RegisterResult(), rec::KVL_ERR_DDNS_NO_REG_ANSWER);
}

TEST_F(DdnsClientTest, AnswersFromAnotherAddressOrOfAnotherSizeAreIgnored) {
    CapturingService service;
    plat::Socket impostor = plat::OpenUdp(0, htonl(0x7F000002));  // 127.0.0.2
    ASSERT_TRUE(impostor.Valid());
    Init(service.Port(), ClosedTcpPort(), Patient());

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    Bytes forged = LogonAnswer(rec::HNDS_LOGON_REFUSED, 1401);
    plat::SendDatagram(impostor, forged.data(), forged.size(), service.lastSender);

    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    service.Answer(Bytes(20, 0x42));

    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1403));
    WaitPass(before);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_NOT_REGISTERED);
}

TEST_F(DdnsClientTest, RefusedRequestsSendNothing) {
    CapturingService service;
    Init(service.Port(), ClosedTcpPort(), Patient());

    // Before the service was ever resolved, a logout has no one to go to.
    Done(rec::DdnsHostLogout);

    // Names that break the station-name rule are refused before anything is queued, and the
    // caller is told; a null or over-long name is refused quietly.
    uint64_t before = Passes();
    for (const char* bad : {"", "Cam01", "cam_01", "cam 01", "\xe4\xb8\x80x", "\xc3\xa9t\xc3\xa9"})
        EXPECT_EQ(rec::DdnsHostRegister(bad), rec::KVL_ERR_INVALID_ARG) << bad;
    EXPECT_EQ(rec::DdnsHostRegister("0123456789abc"), 0);
    EXPECT_EQ(rec::DdnsHostRegister(nullptr), 0);
    EXPECT_EQ(Passes(), before);

    // A logon while a registration is under way is dropped.
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);  // the first thing ever sent
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1400));
    WaitPass(before);

    before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("cam01"), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_REGISTER);
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(rec::DdnsHostRegister("cam02"), 0);
    service.Answer(RegisterAnswer(rec::HNDS_REGISTER_OK));
    WaitPass(before);
    EXPECT_EQ(Name(rec::DdnsGetRegisterName), "cam01");

    Done(rec::DdnsHostLogout);
    EXPECT_EQ(CodeOf(service.Next()), rec::HNDS_LOGOUT);  // no logon slipped in before it
}

TEST_F(DdnsClientTest, ARegistrationDisplacedBeforeItBeganHoldsNothingBack) {
    CapturingService service;
    Init(service.Port(), ClosedTcpPort(), Patient());

    // While the logon waits for its answer, a registration is queued and a logout takes its
    // place before the worker reaches it.
    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    ASSERT_EQ(rec::DdnsHostRegister("cam01"), 0);
    ASSERT_EQ(rec::DdnsHostLogout(), 0);
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1400));
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGOUT);
    ASSERT_TRUE(rec::DdnsCurrentClient()->WaitForPasses(before + 2, kPassDeadlineMs));

    // Logons and registrations go out again.
    before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1400));
    WaitPass(before);
    before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("cam02"), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_REGISTER);
    service.Answer(RegisterAnswer(rec::HNDS_REGISTER_OK));
    WaitPass(before);
    EXPECT_EQ(RegisterResult(), rec::HNDS_REGISTER_OK);
    EXPECT_EQ(Name(rec::DdnsGetRegisterName), "cam02");
}

TEST_F(DdnsClientTest, UninitEndsAnExchangeAndSendsNothingMore) {
    CapturingService silentUdp;
    plat::Socket silentTcp = plat::ListenTcp(0, 4, Loopback());
    Init(silentUdp.Port(), silentTcp.LocalEndpoint().port, Patient());

    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(silentUdp.Next()), rec::HNDS_LOGON);
    ASSERT_EQ(rec::DdnsHostUninit(), 0);  // during the first 3-second wait

    // The worker has been joined, so anything it sent is already queued here.
    EXPECT_FALSE(silentUdp.HasMore());
    silentTcp.SetReceiveTimeout(1);
    EXPECT_FALSE(plat::AcceptTcp(silentTcp).Valid());
    EXPECT_EQ(rec::DdnsHostLogon(), rec::KVL_ERR_DDNS_NOT_READY);
}

TEST_F(DdnsClientTest, ExportChecks) {
    int result = 0, detail = 0;
    char name[12];
    EXPECT_EQ(rec::DdnsHostLogon(), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostRegister("cam01"), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostRegister("Cam01"), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostLogout(), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetLogonResult(&result, &detail), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetRegisterResult(&result), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetLogonName(name), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetRegisterName(name), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostUninit(), rec::KVL_ERR_DDNS_NOT_READY);

    // Refused configurations leave no client behind.
    const std::string tooLong(256, 'a');
    for (int udpPort : {0, 9200}) {
        const char* host = udpPort ? tooLong.c_str() : "127.0.0.1";
        EXPECT_EQ(rec::DdnsHostInit(udpPort, kIdentity, host, kTransportPort, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);
        EXPECT_EQ(rec::DdnsHostLogon(), rec::KVL_ERR_DDNS_NOT_READY);
    }
    EXPECT_EQ(rec::DdnsHostInit(9200, nullptr, "127.0.0.1", kTransportPort, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostInit(9200, kIdentity, nullptr, kTransportPort, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostInit(9200, kIdentity, "127.0.0.1", 0, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);

    ASSERT_EQ(rec::DdnsHostInit(9200, kIdentity, "127.0.0.1", kTransportPort, kControlPort), 0);
    EXPECT_EQ(rec::DdnsGetLogonResult(nullptr, &detail), rec::KVL_ERR_INVALID_ARG);
    EXPECT_EQ(rec::DdnsGetRegisterResult(nullptr), rec::KVL_ERR_INVALID_ARG);
    EXPECT_EQ(rec::DdnsGetLogonName(nullptr), rec::KVL_ERR_INVALID_ARG);
    EXPECT_EQ(Name(rec::DdnsGetLogonName), "");
    // Initialising again reconfigures the client that exists.
    EXPECT_EQ(rec::DdnsHostInit(9201, kIdentity, "127.0.0.1", kTransportPort, kControlPort), 0);
}

}  // namespace
