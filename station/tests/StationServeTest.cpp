// The running station as remote viewers, cameras and serial devices meet it: a viewer logs in
// with a shipped user and receives live pictures, its PTZ requests reach the dome's port, and
// motion plays the alarm sound when asked to and switches the camera's alarm outputs; a port held by
// another program is booked and said.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <functional>

#include "PtyPort.h"
#include "PtzProtocol.h"
#include "ServerTestKit.h"
#include "StationFixture.h"
#include "plat/testing/ToolInstalled.h"
#include "plat/testing/WaitFor.h"
#include "fmt/HncsProtocol.h"
#include "fmt/HndsProtocol.h"

namespace {

namespace hncs = rec::hncs;

// Whether a socket listens on this TCP port of any IPv4 address, as the kernel lists them.
bool Listens(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column heads
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = local.find(':');
        if (state == "0A" && colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

class StationServe : public OffscreenStationRun {
protected:
    // The network server's listeners start on threads of their own, so the live view can show
    // before they listen: a viewer connecting before then would be refused.
    bool WaitForListeners()
    {
        return plat::testing::WaitFor([&] { return Listens(controlPort) && Listens(transportPort); },
                                      std::chrono::seconds(60), std::chrono::milliseconds(50));
    }

    // The shipped administrator, logged in with its transport connection.
    servertest::Viewer LoginAdmin()
    {
        servertest::Viewer viewer;
        viewer.control = servertest::Connect(uint16_t(controlPort));
        const servertest::Bytes answer = servertest::LoginAnswerFor(viewer.control, "admin", "1234");
        EXPECT_EQ(answer.size(), hncs::kLoginAnswerSize);
        if (answer.size() == hncs::kLoginAnswerSize) {
            EXPECT_EQ(hncs::GetLe32(&answer[12]), 1);
        }
        viewer.transport = servertest::Connect(uint16_t(transportPort));
        return viewer;
    }
};

TEST_F(StationServe, ShippedUserLogsInAndReceivesLivePictures)
{
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    ASSERT_TRUE(WaitForListeners());

    servertest::Viewer viewer;
    viewer.control = servertest::Connect(uint16_t(controlPort));
    const servertest::Bytes refused = servertest::LoginAnswerFor(viewer.control, "admin", "wrong");
    ASSERT_EQ(refused.size(), hncs::kLoginAnswerSize);
    EXPECT_NE(hncs::GetLe32(&refused[12]), 1);

    viewer = LoginAdmin();

    servertest::Send(viewer.control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 2));
    const servertest::Bytes opened = servertest::Receive(viewer.control, hncs::kLiveOpenAnswerSize);
    ASSERT_EQ(opened.size(), hncs::kLiveOpenAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&opened[12]), 1);

    int pictures = 0;
    for (int i = 0; i < 200 && pictures < 10; ++i) {
        servertest::StreamPacket packet;
        ASSERT_TRUE(servertest::ReceivePacket(viewer.transport, packet));
        if (packet.kind != hncs::STREAM_LIVE)
            continue;
        EXPECT_EQ(packet.id, 2);
        EXPECT_GT(packet.payload.size(), 0u);
        ++pictures;
    }
    EXPECT_EQ(pictures, 10);
    // The remote login is booked under its user between start and exit.
    ExpectOrderlyExit(station, "|90009\n|90011\n|90010\n");

    // Every camera recorded (the shipped schedule records all day): closed files that a
    // standard reader takes, each with its day index file.
    std::vector<fs::path> records, indexes;
    for (const auto& entry : fs::recursive_directory_iterator(work / "drives" / "C"))
        if (entry.path().extension() == ".avi")
            records.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(work / "INDEX"))
        if (entry.path().extension() == ".idx")
            indexes.push_back(entry.path());
    EXPECT_EQ(records.size(), 16u);
    EXPECT_EQ(indexes.size(), 16u);
    ASSERT_FALSE(records.empty());
    if (!plat::testing::ToolInstalled("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed: whether it reads the recordings is not checked";
    const std::string probe = CommandOutput("ffprobe -v error -select_streams v -show_entries "
                                            "stream=codec_tag_string,nb_frames -of csv=p=0 '" +
                                            records.front().string() + "'");
    ASSERT_EQ(probe.rfind("ZMP5,", 0), 0u) << probe;
    EXPECT_GT(std::atoi(probe.c_str() + 5), 0) << probe;
}

// Another program holds one of the viewer ports when the station starts: the station keeps
// trying, and says so in its event log and on standard error, and again once the port is its own.
class StationServePortHeld : public StationServe, public ::testing::WithParamInterface<std::string> {};

TEST_P(StationServePortHeld, IsBookedAndSaidUntilTheStationBindsIt)
{
    const std::string role = GetParam();
    const int held = role == "control" ? controlPort : transportPort;
    plat::Socket holder = plat::ListenTcp(uint16_t(held), 1);
    ASSERT_TRUE(holder.Valid());
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));

    const std::string port = std::to_string(held);
    auto netFaults = [&] {
        std::string rows;
        if (fs::exists(work / "Log"))
            for (const auto& entry : fs::directory_iterator(work / "Log"))
                rows += Sqlite(entry.path(), "select Value from LogData where Event = 90016 order by rowid");
        return rows;
    };
    auto waitFor = [&](const std::function<bool()>& condition) {
        return plat::testing::WaitFor(condition, std::chrono::seconds(60), std::chrono::milliseconds(100));
    };
    const std::string busy = "port " + port + " cannot be bound: viewers cannot connect\n";
    EXPECT_TRUE(waitFor([&] { return netFaults() == busy; })) << netFaults();
    EXPECT_TRUE(waitFor([&] {
        return ReadAll(work / "station.err").find("network: the " + role + " port " + port + " for viewers cannot be bound") !=
               std::string::npos;
    })) << ReadAll(work / "station.err");

    holder.Close();
    ASSERT_TRUE(WaitForListeners());
    EXPECT_TRUE(waitFor([&] { return netFaults() == busy + "port " + port + " bound after all\n"; })) << netFaults();
    EXPECT_NE(ReadAll(work / "station.err").find("network: the " + role + " port " + port + " for viewers is bound after all"),
              std::string::npos);
    servertest::Viewer viewer = LoginAdmin();
    EXPECT_TRUE(viewer.transport.Valid());
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, StationServePortHeld, ::testing::Values("control", "transport"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Ports changed in the settings file while the station runs: it goes on serving on the ports it
// started with, keeps the change through its stop, and serves on the new ports from its next start.
TEST_F(StationServe, APortChangeInTheSettingsFileTakesEffectAtTheNextStart)
{
    pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    ASSERT_TRUE(WaitForListeners());
    const int oldControl = controlPort, oldTransport = transportPort;
    const int newControl = FreePort(), newTransport = FreePort();
    ASSERT_TRUE(newControl > 0 && newTransport > 0 && newControl != newTransport);
    Edit("NetBase.xml", "Net_Port", "Control_Port", wxString::Format("%d", newControl));
    Edit("NetBase.xml", "Net_Port", "Translate_Port", wxString::Format("%d", newTransport));
    {
        servertest::Viewer viewer = LoginAdmin();  // still on the ports it started with
        EXPECT_TRUE(viewer.transport.Valid());
    }
    EXPECT_FALSE(Listens(newControl) || Listens(newTransport));
    kill(station, SIGTERM);
    ASSERT_EQ(Wait(station), 0);

    controlPort = newControl;
    transportPort = newTransport;
    station = Start("again.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "again.err");
    ASSERT_TRUE(WaitForListeners()) << ReadAll(work / "again.err");
    EXPECT_FALSE(Listens(oldControl) || Listens(oldTransport));
    servertest::Viewer viewer = LoginAdmin();
    EXPECT_TRUE(viewer.transport.Valid());
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
}

TEST_F(StationServe, MotionOnACameraPlaysTheAlarmSoundWhenItsSettingAsks)
{
    // Motion is looked for in motion hours: cameras 1 and 3 are armed for motion all week.
    const wxString motionDay = "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2";
    for (const char* camera : {"Camera1", "Camera3"})
        for (int day = 1; day <= 7; ++day)
            Edit("CamRec.xml", camera, wxString::Format("Day%d", day), motionDay);
    Edit("CamMove.xml", "Camera3", "PlaySound", "1");
    // Each camera's motion also switches an output of an alarm controller on COM4 (camera 1 the
    // first, camera 3 the second, held three polls): what the station saw shows on that line.
    // The controller never answers its queries, which is said once.
    for (const char* camera : {"Camera1", "Camera3"})
        Edit("CamMove.xml", camera, "Invoke_Alarm", "1");
    PtyPort com4(4);
    Edit("Alarm.xml", "Port", "ComPort", "4");
    Edit("Alarm.xml", "AlarmOutLong", "Times", "3");
    Edit("Alarm.xml", "Cam01", "AlarmOut", "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Edit("Alarm.xml", "Cam03", "AlarmOut", "0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    std::vector<uint8_t> alarmLine;
    // The outputs of the newest output frame on the line (frames are 8 bytes: AA 01 20 outputs...).
    const auto newestOutputs = [&]() -> int {
        const std::vector<uint8_t> more = com4.ReadAll(0);
        alarmLine.insert(alarmLine.end(), more.begin(), more.end());
        int outputs = -1;
        for (size_t i = 0; i + 8 <= alarmLine.size(); i += 8)
            if (alarmLine[i] == 0xAA && alarmLine[i + 2] == 0x20)
                outputs = alarmLine[i + 3];
        return outputs;
    };
    const fs::path played = work / "alarm-played.wav";
    const fs::path control = work / "vboard.control";
    std::ofstream(control) << "";
    setenv("DVR_ALARM_SOUND", ("file:" + played.string()).c_str(), 1);
    setenv("DVR_VBOARD_CONTROL", control.c_str(), 1);
    const pid_t station = Start("station.err");
    unsetenv("DVR_ALARM_SOUND");
    unsetenv("DVR_VBOARD_CONTROL");
    ASSERT_TRUE(WaitForLiveView(10));

    // The test cards' frame counters are motion too: both cameras show a still flat picture
    // first, then the moving bar is switched on one camera after the other.
    const auto playedBytes = [&] { return fs::exists(played) ? fs::file_size(played) : std::uintmax_t(0); };
    std::ofstream(control) << "pattern 0 0 flat 90 128 128\npattern 0 2 flat 90 128 128\n";
    // The outputs the start's motion switched on go off again: both cameras are still.
    ASSERT_TRUE(plat::testing::WaitFor([&] { return newestOutputs() == 0; }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(100)));
    const std::uintmax_t before = playedBytes();

    std::ofstream(control) << "pattern 0 0 flat 90 128 128\npattern 0 2 flat 90 128 128\nmotion 0 0 1\n";
    // Camera 1's motion reached the station, which switched its output; and no sound came of it.
    ASSERT_TRUE(plat::testing::WaitFor([&] { return newestOutputs() == 0x01; }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(100)));
    EXPECT_EQ(playedBytes(), before) << "camera 1 asks for no sound";

    std::ofstream(control) << "pattern 0 0 flat 90 128 128\npattern 0 2 flat 90 128 128\nmotion 0 2 1\n";
    for (int i = 0; i < 100 && playedBytes() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string sound = ReadAll(work / "motionalarm.wav");
    ASSERT_FALSE(sound.empty());
    ASSERT_GT(playedBytes(), before);
    EXPECT_EQ(ReadAll(played).substr(std::size_t(before), sound.size()), sound);
    // Outputs went off after their three polls, so the silence was said by then.
    EXPECT_NE(ReadAll(work / "station.err").find("station: alarm controller on COM4 does not answer; alarm inputs are "
                                                 "not watched\n"),
              std::string::npos);
    ExpectOrderlyExit(station, "|90009\n|90018\n|90010\n");
}

TEST_F(StationServe, NetworkPtzRequestReachesTheCamerasSerialPort)
{
    // Camera 2 is a dome on COM2 (a pseudo-terminal here).
    PtyPort com2(2);
    Edit("CamPtz.xml", "Camera2", "Protocol", "D-Dome");
    Edit("CamPtz.xml", "Camera2", "Com_Port", "1");
    Edit("CamPtz.xml", "Camera2", "Baud_Rate", "2400");
    Edit("CamPtz.xml", "Camera2", "Address", "1");
    Edit("CamPtz.xml", "Camera2", "PanSpeed", "48");
    Edit("CamPtz.xml", "Camera2", "TiltSpeed", "32");
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    ASSERT_TRUE(WaitForListeners());
    servertest::Viewer viewer = LoginAdmin();

    servertest::Send(viewer.control, hncs::PtzRequest(1, Down, 0, 0));
    EXPECT_EQ(com2.ReadAll(5000), (std::vector<uint8_t>{0xFF, 0x01, 0x00, 0x10, 0x00, 0x20, 0x31}));
    // A camera without a protocol sends nothing; the request is dropped.
    servertest::Send(viewer.control, hncs::PtzRequest(0, Down, 0, 0));
    EXPECT_TRUE(com2.ReadAll(500).empty());
    ExpectOrderlyExit(station, "|90009\n|90011\n|90010\n");
}

// A UDP socket on a loopback address and a port the system picks (0 for "any"), as a DDNS
// service listens; -1 when it cannot be made.
int UdpSocketOn(const char* address, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address, &where.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

uint16_t PortOf(int fd)
{
    sockaddr_in where{};
    socklen_t size = sizeof where;
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    return ntohs(where.sin_port);
}

// The next datagram on the socket within the wait, or nothing.
std::vector<uint8_t> NextDatagram(int fd, int waitMs)
{
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, waitMs) != 1)
        return {};
    std::vector<uint8_t> bytes(2048);
    const ssize_t got = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// The station logs on to the DDNS service at the host DVR_DDNS_HOST names, on the UDP port of
// its network settings, with its viewer ports; without the setting, at this machine.
TEST_F(StationServe, TheDdnsLogonGoesToTheHostTheSettingNames)
{
    struct Case {
        const char* setting;  // DVR_DDNS_HOST; "" for none
        const char* service;  // where the logon must arrive
        const char* other;    // where it must not
    };
    for (const Case& c : {Case{"127.0.0.9", "127.0.0.9", "127.0.0.1"}, Case{"", "127.0.0.1", "127.0.0.9"}}) {
        SCOPED_TRACE(std::string("DVR_DDNS_HOST=") + c.setting);
        const int service = UdpSocketOn(c.service, 0);
        ASSERT_GE(service, 0) << strerror(errno);
        const uint16_t port = PortOf(service);
        const int other = UdpSocketOn(c.other, port);
        ASSERT_GE(other, 0) << strerror(errno);
        Edit("NetBase.xml", "Server", "Port", wxString::Format("%u", port));
        environment = {{"DVR_DDNS_HOST", c.setting}};
        fs::remove_all(work / "Log");
        const pid_t station = Start("station.err");

        std::optional<rec::HndsLogonRequest> logon;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!logon && std::chrono::steady_clock::now() < end) {
            const std::vector<uint8_t> bytes = NextDatagram(service, 250);
            if (!bytes.empty())
                logon = rec::DecodeLogonRequest(bytes.data(), bytes.size());
        }
        ASSERT_TRUE(logon) << "no logon reached " << c.service << ":" << port << "\n" << ReadAll(work / "station.err");
        EXPECT_EQ(logon->controlPort, controlPort);
        EXPECT_EQ(logon->transportPort, transportPort);
        EXPECT_TRUE(NextDatagram(other, 0).empty()) << "a logon went to " << c.other;
        ExpectOrderlyExit(station);
        close(service);
        close(other);
    }
}

TEST_F(StationServe, MotionSwitchesTheCamerasAlarmOutputs)
{
    // The alarm controller on COM5; motion on camera 3 switches output 1. Camera 1 maps output 2,
    // but it is not set to invoke the alarm: its motion switches nothing.
    PtyPort com5(5);
    Edit("Alarm.xml", "Port", "ComPort", "5");
    Edit("Alarm.xml", "Cam03", "AlarmOut", "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Edit("Alarm.xml", "Cam01", "AlarmOut", "0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    Edit("CamMove.xml", "Camera3", "Invoke_Alarm", "1");
    Edit("CamMove.xml", "Camera1", "Invoke_Alarm", "0");
    for (const char* camera : {"Camera1", "Camera3"})
        for (int day = 1; day <= 7; ++day)
            Edit("CamRec.xml", camera, wxString::Format("Day%d", day),
                 "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2");
    // Still flat pictures from the first one on: a change of picture would be motion too.
    const fs::path control = work / "vboard.control";
    std::ofstream(control) << "";
    setenv("DVR_VBOARD_CONTROL", control.c_str(), 1);
    const pid_t station = Start("station.err", "type=1,sub=2,ch=16,pattern=flat:90:128:128");
    unsetenv("DVR_VBOARD_CONTROL");

    // The controller is polled from the start; the query frame of its protocol comes first.
    const std::vector<uint8_t> query = {0xAA, 0x01, 0x10, 0, 0, 0, 0, 0xBB};
    const std::vector<uint8_t> outputOne = {0xAA, 0x01, 0x20, 0x01, 0, 0, 0, 0xCC};
    const auto contains = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& frame) {
        return std::search(bytes.begin(), bytes.end(), frame.begin(), frame.end()) != bytes.end();
    };
    // What the port received until `frame` came, within a bound generous for a start under load.
    // The controller answers each query, with no input active.
    const std::vector<uint8_t> noInput = {0xAA, 0x01, 0x90, 0, 0, 0, 0, 0};
    const auto readUntil = [&](const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!contains(seen, frame) && std::chrono::steady_clock::now() < end) {
            const auto bytes = com5.ReadAll(250);
            if (contains(bytes, query))
                com5.Send(noInput);
            seen.insert(seen.end(), bytes.begin(), bytes.end());
        }
        return seen;
    };
    const std::vector<uint8_t> untilQuery = readUntil(query);
    EXPECT_TRUE(contains(untilQuery, query));
    EXPECT_FALSE(contains(untilQuery, outputOne));

    std::ofstream(control) << "motion 0 0 1\nmotion 0 2 1\n";
    const std::vector<uint8_t> untilOutput = readUntil(outputOne);
    EXPECT_TRUE(contains(untilOutput, outputOne));
    for (size_t i = 0; i + 8 <= untilOutput.size(); ++i) {
        if (untilOutput[i] == 0xAA && untilOutput[i + 2] == 0x20) {
            EXPECT_EQ(untilOutput[i + 3] & 0x02, 0) << "camera 1's motion switched its output";
        }
    }
    ExpectOrderlyExit(station);
}

// The alarm controller's faults, each one row and one line, and its recovery: a port that is not
// there at the start, opened by the station once it is plugged in; a controller that does not
// answer; and one that answers at last. Rows and lines never repeat while nothing changes.
TEST_F(StationServe, AlarmControllerFaultsAreSaidOnceEachAndItsRecoveryOnce)
{
    PtyPort::Dir();  // the port folder, in the station's environment
    Edit("Alarm.xml", "Port", "ComPort", "6");
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    const fs::path err = work / "station.err";
    const std::string missing = "station: alarm controller port COM6 cannot be opened: no such device (" +
                                PtyPort::Dir() + "/COM6); alarm inputs are not watched\n";
    ASSERT_TRUE(WaitForText(err, missing));

    PtyPort com6(6);  // plugged in: the station opens it by itself, and hears no answer
    const std::string silent = "station: alarm controller on COM6 does not answer; alarm inputs are not watched\n";
    ASSERT_TRUE(WaitForText(err, silent));
    const std::vector<uint8_t> query = {0xAA, 0x01, 0x10, 0, 0, 0, 0, 0xBB};
    const std::vector<uint8_t> noInput = {0xAA, 0x01, 0x90, 0, 0, 0, 0, 0};
    const std::string back = "station: alarm controller on COM6 answers again; alarm inputs are watched\n";
    // The controller answers each query from now on.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(err).find(back) == std::string::npos && std::chrono::steady_clock::now() < end) {
        const std::vector<uint8_t> bytes = com6.ReadAll(250);
        if (std::search(bytes.begin(), bytes.end(), query.begin(), query.end()) != bytes.end())
            com6.Send(noInput);
    }
    const std::string said = ReadAll(err);
    ASSERT_NE(said.find(back), std::string::npos) << said;
    for (const std::string& line : {missing, silent, back})
        EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said twice: " << line;
    ExpectOrderlyExit(station, "|90009\n|90018\n|90018\n|90018\n|90010\n");
    EXPECT_EQ(Sqlite(LogFiles().at(0), "select Value from LogData where Event = 90018 order by rowid"),
              missing.substr(9) + silent.substr(9) + back.substr(9));
}

// An alarm controller port the station must not use is said once, on standard error and in a
// Device Fault row: a plain file where the port should be (only terminals are serial ports;
// nothing is written into it), and a port that is a camera's PTZ port (the shipped settings
// give every camera COM1).
TEST_F(StationServe, AnAlarmPortThatIsAPlainFileOrACamerasPtzPortIsSaidOnceAndLeftAlone)
{
    const fs::path plainFile = fs::path(PtyPort::Dir()) / "COM7";
    struct Case {
        const char* port;
        std::string line;
    };
    const Case cases[] = {
        {"7", "station: alarm controller port COM7 cannot be opened: not a serial port (" + plainFile.string() +
                  "); alarm inputs are not watched\n"},
        {"1", "station: alarm controller port COM1 is a camera's PTZ port, so it is not opened; alarm inputs are not "
              "watched\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("COM") + c.port);
        std::ofstream(plainFile) << "a plain file\n";
        Edit("Alarm.xml", "Port", "ComPort", c.port);
        fs::remove_all(work / "Log");
        const fs::path err = work / "station.err";
        const pid_t station = Start("station.err");
        ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(err);
        ASSERT_TRUE(WaitForText(err, c.line)) << ReadAll(err);
        ExpectOrderlyExit(station, "|90009\n|90018\n|90010\n");
        const std::string said = ReadAll(err);
        EXPECT_EQ(said.find(c.line, said.find(c.line) + 1), std::string::npos) << "said twice:\n" << said;
        EXPECT_EQ(Sqlite(LogFiles().at(0), "select Value from LogData where Event = 90018"), c.line.substr(9));
        EXPECT_EQ(ReadAll(plainFile), "a plain file\n") << "the station wrote into the plain file";
    }
    fs::remove(plainFile);
}

TEST_F(StationServe, RepeatedWrongPasswordsLockTheAddressAndAreLogged)
{
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    ASSERT_TRUE(WaitForListeners());
    // Each refusal is answered later than the one before; the fifth locks this address.
    for (int guess = 0; guess < 5; ++guess) {
        plat::Socket control = servertest::Connect(uint16_t(controlPort));
        const servertest::Bytes refused = servertest::LoginAnswerFor(control, "admin", "guess");
        ASSERT_EQ(refused.size(), hncs::kLoginAnswerSize);
        EXPECT_EQ(hncs::GetLe32(&refused[12]), hncs::LOGIN_BAD_PASSWORD);
    }
    plat::Socket control = servertest::Connect(uint16_t(controlPort));
    const servertest::Bytes locked = servertest::LoginAnswerFor(control, "admin", "1234");
    ASSERT_EQ(locked.size(), hncs::kLoginAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&locked[12]), hncs::LOGIN_DISABLED);
    ExpectOrderlyExit(station, "|90009\n|90012\n|90010\n");
    const std::vector<fs::path> months = LogFiles();
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(Sqlite(months[0], "select Value from LogData where Event = 90012"),
              "127.0.0.1 locked for 300 s (last try as admin)\n");
}

// A password typed into the name field must not land in the event log: the lock it leads to is
// booked without the name. A viewer's address that logs in is kept in the working folder, for
// its owner only.
TEST_F(StationServe, WhatStrangersTypeAsANameStaysOutOfTheLog)
{
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    ASSERT_TRUE(WaitForListeners());
    for (int guess = 0; guess < 5; ++guess) {
        plat::Socket control = servertest::ConnectFrom("127.0.0.2", uint16_t(controlPort));
        const servertest::Bytes refused = servertest::LoginAnswerFor(control, "Summer2026!pw", "admin");
        ASSERT_EQ(refused.size(), hncs::kLoginAnswerSize);
        EXPECT_EQ(hncs::GetLe32(&refused[12]), hncs::LOGIN_BAD_PASSWORD);  // an unknown name is answered as a wrong password
    }
    plat::Socket viewer = servertest::ConnectFrom("127.0.0.3", uint16_t(controlPort));
    const servertest::Bytes accepted = servertest::LoginAnswerFor(viewer, "admin", "1234");
    ASSERT_EQ(accepted.size(), hncs::kLoginAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&accepted[12]), hncs::LOGIN_OK);
    viewer.Close();
    ExpectOrderlyExit(station, "|90009\n|90012\n|90011\n|90010\n");
    const std::vector<fs::path> months = LogFiles();
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(Sqlite(months[0], "select Value from LogData where Event = 90012"),
              "127.0.0.2 locked for 300 s (last try as unknown name)\n");
    EXPECT_EQ(Sqlite(months[0], "select count(*) from LogData where Value like '%Summer%' or User like '%Summer%'"),
              "0\n");
    EXPECT_EQ(ReadAll(work / "station.err").find("Summer"), std::string::npos);
    const fs::path trusted = work / "NetTrusted.txt";
    ASSERT_TRUE(fs::exists(trusted));
    EXPECT_EQ(fs::status(trusted).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ReadAll(trusted).find("127.0.0.3 "), std::string::npos);
}

// The station serves viewers on every interface: a viewer logs in at another loopback address
// than 127.0.0.1 and at each network address of this machine.
TEST_F(StationServe, ViewersLogInOnEveryInterface)
{
    std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.2"};
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
                const uint32_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
                const std::string text = plat::FormatIpv4(address);
                if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
                    addresses.push_back(text);
            }
        freeifaddrs(interfaces);
    }
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    ASSERT_TRUE(WaitForListeners());
    std::string rows = "|90009\n";
    for (const std::string& text : addresses) {
        uint32_t address = 0;
        ASSERT_TRUE(plat::ParseIpv4(text, address)) << text;
        plat::Socket control = plat::ConnectTcp({address, static_cast<uint16_t>(controlPort)}, 10000);
        ASSERT_TRUE(control.Valid()) << "no connection to " << text;
        const servertest::Bytes answer = servertest::LoginAnswerFor(control, "admin", "1234");
        ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize) << text;
        EXPECT_EQ(hncs::GetLe32(&answer[12]), hncs::LOGIN_OK) << text;
        rows += "|90011\n";
    }
    ExpectOrderlyExit(station, rows + "|90010\n");
}

// A camera whose signal goes and comes back is a Signal Lost and a Signal Recovered row naming
// it, booked to nobody while nobody is logged in; the other cameras book nothing.
TEST_F(StationServe, ACameraThatLosesItsSignalAndGetsItBackIsTwoRows)
{
    const fs::path control = work / "vboard.control";
    std::ofstream(control) << "";
    environment.emplace_back("DVR_VBOARD_CONTROL", control.string());
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
    const auto signalRows = [&] {
        const std::vector<fs::path> months = LogFiles();
        return months.size() == 1
                   ? Sqlite(months[0], "select User, Event, Value from LogData where Event in (90003, 90004) order by rowid")
                   : std::string();
    };
    std::ofstream(control) << "loss 0 1 1\n";
    ASSERT_TRUE(plat::testing::WaitFor([&] { return signalRows() == "|90004|Camera 2\n"; }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(100)))
        << signalRows();
    std::ofstream(control) << "loss 0 1 0\n";
    ASSERT_TRUE(plat::testing::WaitFor([&] { return signalRows() == "|90004|Camera 2\n|90003|Camera 2\n"; },
                                       std::chrono::seconds(60), std::chrono::milliseconds(100)))
        << signalRows();
    ExpectOrderlyExit(station, "|90009\n|90004\n|90003\n|90010\n");
}

// The users of the users file, where the Users page keeps them, are the viewers' users from the
// station's next start: each logs in from a viewer by its Net right, with its password sealed
// at the first start, and a right changed in the file holds from the start after.
TEST_F(StationServe, UsersOfTheUsersFileLogInFromViewersByTheirNetRightFromTheNextStart)
{
    Edit("User.xml", "User2", "Name", "oper");
    Edit("User.xml", "User2", "Password", "5678");
    Edit("User.xml", "User2", "Net", "1");
    Edit("User.xml", "User3", "Name", "local");
    Edit("User.xml", "User3", "Password", "4321");
    Edit("User.xml", "User3", "Net", "0");
    // A login's answer code, from an address of its own so refusals never add up to a lock.
    int address = 10;
    const auto answer = [&](const char* user, const char* password) {
        plat::Socket control = servertest::ConnectFrom("127.0.0." + std::to_string(address++),
                                                       uint16_t(controlPort));
        const servertest::Bytes bytes = servertest::LoginAnswerFor(control, user, password);
        return bytes.size() == hncs::kLoginAnswerSize ? int(hncs::GetLe32(&bytes[12])) : -1;
    };

    pid_t station = Start("first.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "first.err");
    ASSERT_TRUE(WaitForListeners());
    EXPECT_EQ(answer("oper", "5678"), hncs::LOGIN_OK);
    EXPECT_NE(answer("oper", "1234"), hncs::LOGIN_OK);
    EXPECT_NE(answer("local", "4321"), hncs::LOGIN_OK) << "no Net right";
    ExpectOrderlyExit(station, "|90009\n|90011\n|90010\n");
    const std::string users = ReadAll(work / "config" / "User.xml");
    EXPECT_EQ(users.find("\"5678\""), std::string::npos) << users;
    EXPECT_EQ(users.find("\"4321\""), std::string::npos) << users;

    // The rights change in the file; the sealed passwords are read back at the next start.
    Edit("User.xml", "User2", "Net", "0");
    Edit("User.xml", "User3", "Net", "1");
    station = Start("second.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "second.err");
    ASSERT_TRUE(WaitForListeners());
    EXPECT_NE(answer("oper", "5678"), hncs::LOGIN_OK) << "its Net right was taken";
    EXPECT_EQ(answer("local", "4321"), hncs::LOGIN_OK);
    EXPECT_NE(answer("local", "wrong"), hncs::LOGIN_OK);
    ExpectOrderlyExit(station, "|90009\n|90011\n|90010\n|90009\n|90011\n|90010\n");
}

}  // namespace
