/*
 * Runs the system, network and storage models on copied settings files and checks both the calls
 * they make and the text they leave on disk. The system and network tests first save without an
 * edit, to show that nothing is sent, and then edit, save and compare. The storage test starts
 * from a first apply instead, since that is when the drives are sent. The last test uses no
 * settings file: it puts values in a registry and checks the message made from them.
 */
#include "NetworkModel.h"
#include "StorageModel.h"
#include "SystemModel.h"

#include "ConfigFixture.h"
#include "plat/Registry.h"

class GeneralPagesTest : public ConfigFolder {
protected:
    FakeEngine engine;
    FakeStation station;
    // Two channels, PAL, and a picture of 352 by 288. The two channels are why calls made per
    // camera appear twice in the expected lists.
    ConfigContext ctx{2, 1, 352, 288};
};

TEST_F(GeneralPagesTest, SystemSavesOnlyWhenChangedAndAppliesEverything)
{
    const wxString path = Copy("SysBase.xml");
    const auto power = dir_ / "Log" / "power.log";
    SystemModel model(ctx, engine, station, plat::SystemPower(power), "/opt/dvr/station");
    // Zeros are enough, because the logged line shows only the channel and not its rates.
    model.SetFrameRates([](int) { return std::array<int, 24>{}; });
    ASSERT_TRUE(model.Load(path));
    model.LoadConfig();
    model.OnInitPage();
    EXPECT_EQ(model.Settings().nightFrom, 22);
    EXPECT_EQ(model.Settings().nightTo, 6);
    model.SaveConfig();
    EXPECT_TRUE(engine.calls.empty());

    model.Edit().disableAltTab = true;
    model.Edit().packetLength = 10;
    model.Edit().tvOutCameras[1] = true;
    model.SaveConfig();
    // One edit makes the save apply all the page's settings, so values that were not touched, such
    // as the pre-record length of 3, are sent as well.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"SetVideoFrameRate 0", "SetVideoFrameRate 1",
                                                       "SetRecordPacketLength 10", "SetPreRecordLength 3",
                                                       "StopAudioPreview"}));
    // The last entry ends in a space because the auto-run command is empty at this point.
    EXPECT_EQ(station.calls, (std::vector<std::string>{"Loop 5", "Kiosk 101", "AutoRun "}));
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("PacketLength=\"10\""), std::string::npos);
    // tvOutCameras counts from 0 and the file's keys from 1, so index 1 is Cam2.
    EXPECT_NE(text.find("Cam2=\"1\""), std::string::npos);

    station.calls.clear();
    model.SetKioskLocks(KioskLockMode::Lifted);
    // Lifted goes past the saved settings: all three flags are sent as 1, where the save sent 101.
    EXPECT_EQ(station.calls.back(), "Kiosk 111");

    EXPECT_FALSE(model.IsAutoRebootTime(0, 3, 0));  // off in the shipped file
    // The numbers after the flag must match exactly: 2, 3, 15 is a hit, and one more in the last
    // is not.
    model.Edit().reboot = {true, 2, 3, 15};
    EXPECT_TRUE(model.IsAutoRebootTime(2, 3, 15));
    EXPECT_FALSE(model.IsAutoRebootTime(2, 3, 16));
    // A reboot also sets the program path given to the constructor as the auto-run command and
    // saves CloseByAutoRun, so both are checked along with the log.
    ASSERT_TRUE(model.RebootSystem());  // only recorded
    EXPECT_EQ(station.calls.back(), "AutoRun /opt/dvr/station");
    EXPECT_NE(ReadText(path).find("CloseByAutoRun=\"1\""), std::string::npos);
    EXPECT_EQ(ReadText(wxString::FromUTF8(power.string())).substr(0, 7), "reboot\t");
}

TEST_F(GeneralPagesTest, NetworkPortsQualityAndSealedMailPassword)
{
    const wxString path = Copy("NetBase.xml");
    // Each model gets a protector on the same key path, so a later one can open the password an
    // earlier one sealed.
    auto make = [&] {
        auto m = std::make_unique<NetworkModel>(ctx, engine, plat::Protector(dir_ / "machine.key"));
        EXPECT_TRUE(m->Load(path));
        m->LoadConfig();
        m->OnInitPage();
        return m;
    };
    auto model = make();
    EXPECT_EQ(model->Values().controlPort, 9881);
    model->SaveConfig();
    EXPECT_TRUE(engine.calls.empty());

    NetworkValues& v = model->Edit();
    // Text that is no valid port leaves the old value: 0 is too low and 70000 is above 65535,
    // while 8080 is taken.
    NetworkModel::SetPort(v.controlPort, "0");
    NetworkModel::SetPort(v.transportPort, "70000");
    NetworkModel::SetPort(v.httpPort, "8080");
    EXPECT_EQ(v.controlPort, 9881);
    EXPECT_EQ(v.transportPort, 9880);
    v.quality = 2;
    v.streamType = 1;  // takes effect at the next start
    v.password = "mailpw99";
    model->SaveConfig();
    // Quality 2 is sent as 3, one higher than it is held, and SetWan goes out once for each
    // channel.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"NetSetVideoQuality 3", "SetWan 0 0", "SetWan 1 0"}));
    const std::string text = ReadText(path);
    // The clear password must be nowhere in the file; the reload below shows that the sealed form
    // still gives it back.
    EXPECT_EQ(text.find("mailpw99"), std::string::npos);
    EXPECT_NE(text.find("Http_Port=\"8080\""), std::string::npos);
    auto loaded = make();
    EXPECT_EQ(loaded->Values().password, "mailpw99");
    EXPECT_EQ(loaded->Values().streamType, 1);
}

TEST_F(GeneralPagesTest, StorageDrivesRecyclingAndSnapshotFolder)
{
    const wxString path = Copy("StorageBase.xml");
    // Only C and E count as usable. Index 0 is C, so the toggles below with 1 and 2 mean D and E.
    StorageModel model(ctx, engine, [](char letter) { return letter == 'C' || letter == 'E'; });
    ASSERT_TRUE(model.Load(path));
    model.LoadConfig();
    model.OnInitPage();
    EXPECT_TRUE(model.ApplyConfig());
    // The first apply passes all 32 drives with only C enabled; a later toggle passes just the one
    // drive, hence its /1.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"EnableDrives C /32", "SetClearDisk 1 0"}));

    engine.calls.clear();
    engine.recordStatus = 2;  // a channel armed
    EXPECT_EQ(model.ToggleDrive(2), StorageModel::DriveResult::Recording);
    EXPECT_FALSE(model.Drive(2));
    engine.recordStatus = 0;
    EXPECT_EQ(model.ToggleDrive(1), StorageModel::DriveResult::Unusable);  // D: has no folder
    EXPECT_EQ(model.ToggleDrive(2), StorageModel::DriveResult::Changed);
    EXPECT_EQ(engine.calls.back(), "EnableDrives E /1");
    EXPECT_NE(ReadText(path).find("E=\"1\""), std::string::npos);  // saved at once

    engine.calls.clear();
    model.SetRecycling(0, false);
    model.SetSnapshotPath("");
    model.SaveConfig();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"SetClearDisk 0 1"}));  // drives only at the first apply
    // An empty folder name falls back to the current folder.
    EXPECT_EQ(model.SnapshotPath(), ".");
}

TEST_F(GeneralPagesTest, NetworkPortMappingTextFromTheRegistry)
{
    const char* key = "HKEY_LOCAL_MACHINE\\Software\\Korvel";
    // The registry is a file in the test's own folder, so the key does not exist until the test
    // creates it.
    plat::Registry registry(dir_ / "registry.ini");
    EXPECT_EQ(NetworkModel::ReadUpnpResult(registry), -1);
    EXPECT_EQ(NetworkModel::PortMappingText(registry), "Port mapped Failed !");  // no key
    ASSERT_TRUE(registry.CreateKey(key));
    EXPECT_EQ(NetworkModel::PortMappingText(registry), "Port mapped Failed !");  // no value is no success

    const std::string inUse = "Port mapped Failed, port has been used by other Computer, please change the port value!";
    struct Case {
        const char* result;
        const char* control;
        const char* transport;
        std::string text;
    };
    // A result may be hexadecimal or decimal: 2147746306 is 0x80040202. Suggested ports are named
    // only when both are usable, so a transport port of 0 drops the hint. Unknown codes and text
    // that is no number give the plain failure message.
    const Case cases[] = {
        {"0", "", "", "Port mapped Ok!"},
        {"0x80040201", "", "", "The Local IP is not in LAN,needn't make ports mapped!"},
        {"2147746306", "", "", "Port mapped Failed, the router not open the UPnP or there is no router!"},  // decimal
        {"0x80040203", "", "", "Port mapped may be succeed,Please check it in Router!"},
        {"0x80040212", "9883", "9882", inUse + "Unused Port:9883,9882..."},
        {"0x80040212", "9883", "0", inUse},
        {"0x80040299", "", "", "Port mapped Failed !"},
        {"mapped", "", "", "Port mapped Failed !"},
    };
    for (const Case& c : cases) {
        // All three values are set on each pass, or the ports of one case would carry over into
        // the next.
        ASSERT_TRUE(registry.SetValue(key, "upnpresult", c.result));
        ASSERT_TRUE(registry.SetValue(key, "upnpsgtctrl", c.control));
        ASSERT_TRUE(registry.SetValue(key, "upnpsgttrans", c.transport));
        EXPECT_EQ(NetworkModel::PortMappingText(registry), wxString::FromUTF8(c.text)) << c.result;
    }
    ASSERT_TRUE(registry.SetValue(key, "upnpresult", "0x80040202"));
    // The code does not fit a signed 32-bit number, so the expected value is written as a long
    // long to stay positive.
    EXPECT_EQ(NetworkModel::ReadUpnpResult(registry), 0x80040202LL);  // not taken for -1 on 64-bit longs
}
