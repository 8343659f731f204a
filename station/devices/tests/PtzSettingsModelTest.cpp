/*
 * Drives the PTZ settings model against a copy of the shipped configuration and checks both of its
 * outputs: the XML values it writes and the bytes it sends to a pseudo-terminal in place of the
 * serial port. A test first writes camera values into the XML, then builds a model, calls
 * LoadConfig and ApplyCamera, and only then expects a command to produce a frame. Further tests
 * put the page wrapper, the tour and the alarm settings on top of the same model. Expected frames
 * are D dome frames, whose last byte is the sum of bytes 2 to 6 modulo 256.
 */
#include "AlarmSettings.h"
#include "ConfigCopy.h"
#include "PtyPort.h"
#include "PtzModelPage.h"
#include "PtzModelPage.h"
#include "PtzSettingsModel.h"
#include "XmlSettingsFile.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

namespace {

// Loads the file afresh on each call, so a test sees what was saved and not what a model holds in
// memory. EXPECT is used because ASSERT cannot return from a function with a result; after a
// failed load the test goes on.
wxString Value(const std::string& path, const char* section, const char* key) {
    XmlSettingsFile f;
    EXPECT_TRUE(f.Load(wxString::FromUTF8(path)));
    wxString v;
    f.GetValue(section, key, v);
    return v;
}

// A failed ASSERT leaves only this helper, not the calling test, which then continues with the old
// value in the file.
void SetValue(const std::string& path, const char* section, const char* key, const char* value) {
    XmlSettingsFile f;
    ASSERT_TRUE(f.Load(wxString::FromUTF8(path)));
    ASSERT_TRUE(f.SetValue(section, key, value));
    ASSERT_TRUE(f.Save());
}

// googletest builds a new fixture for each test, so edits to the configuration do not carry over
// from one test to the next.
struct ModelFixture : ::testing::Test {
    ConfigCopy config{DVR_SHIPPED_CONFIG};
    int channels = 16;
    // Reads the channels member when called, so a model given this function follows a later change
    // of it. The fixture must outlive the models that use it.
    std::function<int()> count = [this] { return channels; };

    // Camera 1 (channel 0) on the D dome at COM2, address 1, speeds 0x30 / 0x20.
    void DomeOnCom2(int channel) {
        // Channels count from 0 and sections from 1: channel 2 is written to "Camera3".
        std::string section = "Camera" + std::to_string(channel + 1);
        std::string path = config.Path("CamPtz.xml");
        SetValue(path, section.c_str(), "Protocol", "D-Dome");
        // The stored port counts from 0, so "1" is COM2, the port that the tests open as
        // PtyPort(2).
        SetValue(path, section.c_str(), "Com_Port", "1");
        SetValue(path, section.c_str(), "Baud_Rate", "2400");
        SetValue(path, section.c_str(), "Address", "1");
        // Speeds are stored in decimal: 48 and 32 appear as 0x30 and 0x20 in the frames.
        SetValue(path, section.c_str(), "PanSpeed", "48");
        SetValue(path, section.c_str(), "TiltSpeed", "32");
    }
};

}  // namespace

TEST(PresetValue, ParsedAndFormatted) {
    // The cases fix the defaults for short texts: a missing stay time gives 10 and a missing
    // linked input gives -1. The memo is whatever follows the last field that was split off, so
    // "x" is all memo, while "1,1" gives both flags and the memo "1".
    struct Case { const char* text; bool inUse, inTour; int stay, linked; const char* memo; } cases[] = {
        {"1,1,5,0,Gate", true, true, 5, 0, "Gate"},
        {"2,0,7,3,Gate, north side", true, false, 7, 3, "Gate, north side"},  // memo keeps its comma
        {"0,0,10,0,", false, false, 10, 0, ""},
        {"x", false, false, 10, -1, "x"},
        {"1,1", true, true, 10, -1, "1"},
    };
    for (const auto& c : cases) {
        PresetEntry e = ParsePresetValue(c.text);
        EXPECT_EQ(e.inUse, c.inUse) << c.text;
        EXPECT_EQ(e.inTour, c.inTour) << c.text;
        EXPECT_EQ(e.stayTime, c.stay) << c.text;
        EXPECT_EQ(e.linkedInput, c.linked) << c.text;
        EXPECT_EQ(e.memo, c.memo) << c.text;
    }
    // Flags are normalised on the way out: any non-zero "in use" field such as 2 is written back
    // as 1.
    EXPECT_EQ(FormatPresetValue(ParsePresetValue("2,0,7,3,Gate, north")), "1,0,7,3,Gate, north");
}

// Follows one camera through loading, editing, saving and reloading, to show that sending uses the
// applied values and not the edited ones.
TEST_F(ModelFixture, LoadShowSaveAndApply) {
    DomeOnCom2(2);
    SetValue(config.Path("CamPtz.xml"), "Camera3", "Baud_Rate", "38400");
    SetValue(config.Path("CamPtz.xml"), "Camera4", "Protocol", "Gone-Dome");
    PtzSettingsModel model(config.Dir(), count);
    model.LoadConfig();
    // Loading alone leaves the sender without a protocol, so each channel must be applied before
    // its commands go out.
    for (int c = 0; c < channels; ++c) model.ApplyCamera(c);
    model.OnInitPage();

    const CameraPtzSettings& cam3 = model.Camera(2);
    EXPECT_EQ(cam3.protocolIndex, model.Protocols().IndexOf("D-Dome"));
    EXPECT_EQ(PtzSettingsModel::BaudSelection(cam3.baudRate), 0) << "38400 shows the first entry";
    EXPECT_EQ(cam3.baudRate, 38400) << "and is kept until an entry is picked";
    EXPECT_EQ(model.Camera(3).protocolIndex, 0) << "an unknown protocol name is NONE";

    PtyPort com2(2);
    EXPECT_TRUE(model.SendPtzCommand(2, Up));
    // Up carries only the tilt speed, and the pan byte stays 0. The checksum is 0x01 + 0x08 + 0x20
    // = 0x29.
    EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29}));

    model.ShowCamera(2);
    model.SetAddress(3);
    model.SetTiltSpeed(PtzSettingsModel::ClampSpeed(300));
    EXPECT_EQ(model.Camera(2).tiltSpeed, 255);
    model.ShowCamera(3);
    // This edit makes camera 4 part of the save, which is why its unknown protocol name is later
    // replaced by "NONE" in the file.
    model.SetComIndex(1);  // camera 4 edited too, protocol still unknown
    model.ShowCamera(5);
    EXPECT_TRUE(model.Changed(2));
    EXPECT_FALSE(model.Changed(5));

    EXPECT_TRUE(model.SendPtzCommand(2, Up));
    EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29})) << "edits wait for the save";

    model.SaveConfig();
    EXPECT_TRUE(model.SendPtzCommand(2, Up));
    // Address 3 and tilt 255 now reach the wire. The sum 0x03 + 0x08 + 0xFF is 0x10A, of which the
    // low byte 0x0A is sent.
    EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x03, 0x00, 0x08, 0x00, 0xFF, 0x0A})) << "applied at once";
    EXPECT_EQ(Value(config.Path("CamPtz.xml"), "Camera3", "Address"), "3");
    EXPECT_EQ(Value(config.Path("CamPtz.xml"), "Camera3", "TiltSpeed"), "255");
    EXPECT_EQ(Value(config.Path("CamPtz.xml"), "Camera3", "Baud_Rate"), "38400");
    EXPECT_EQ(Value(config.Path("CamPtz.xml"), "Camera4", "Protocol"), "NONE");
    EXPECT_EQ(Value(config.Path("CamPtz.xml"), "Camera4", "Com_Port"), "1");

    // A reload drops unsaved edits and goes back to camera 0.
    model.ShowCamera(2);
    model.SetAddress(9);
    model.LoadConfig();
    EXPECT_EQ(model.CurrentCamera(), 0);
    EXPECT_EQ(model.Camera(2).address, 3);

    auto ports = model.SavedComPorts();
    // The result holds port numbers from 1 and not stored indexes: camera 3 has Com_Port 1, which
    // gives 2.
    EXPECT_EQ(ports[2], 2);
    EXPECT_EQ(ports[0], 1) << "Com_Port 0 reserves COM1 whatever the protocol";
}

TEST_F(ModelFixture, SendsRefusedOutsideChannelsAndForNone) {
    DomeOnCom2(0);
    PtzSettingsModel model(config.Dir(), count);
    model.LoadConfig();
    PtyPort com2(2);
    EXPECT_FALSE(model.SendPtzCommand(0, Up)) << "not applied yet: NONE";
    model.ApplyCamera(0);
    // With 16 channels the valid ones are 0 to 15, so 16 is the first one refused.
    EXPECT_FALSE(model.SendNetworkCommand(channels, Up));
    // Set is a preset command, which the network path refuses even for a channel that can send.
    EXPECT_FALSE(model.SendNetworkCommand(0, Set));
    EXPECT_EQ(com2.ReadAll(50), Bytes{});
    EXPECT_TRUE(model.SendNetworkCommand(0, Down));
    EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x10, 0x00, 0x20, 0x31}));
}

// Covers the life of a preset, checking after each step both the frame sent and the line kept in
// "CamPsp.xml".
TEST_F(ModelFixture, PresetsStoredCalledDeletedAndReadBack) {
    DomeOnCom2(0);
    PtyPort com2(2);
    {
        // The inner scope ends this model before the next one is built, so what the second model
        // knows can only come from the files.
        PtzSettingsModel model(config.Dir(), count);
        model.LoadConfig();
        model.ApplyCamera(0);
        EXPECT_EQ(model.StorePreset(0, 5, "Gate, north", true, 4), PtzSettingsModel::StoreResult::Stored);
        EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x03, 0x00, 0x05, 0x09})) << "Set 5";
        // The fields are in use, in tour, stay time, linked input and memo. The memo comes last
        // and may therefore contain commas.
        EXPECT_EQ(Value(config.Path("CamPsp.xml"), "Camera1", "Psp5"), "1,1,4,0,Gate, north");

        EXPECT_EQ(model.StorePreset(0, 5, "again", false, 3), PtzSettingsModel::StoreResult::Exists);
        // Presets that can be stored run from 1 to 32, so 33 and 0 are the nearest values outside.
        EXPECT_EQ(model.StorePreset(0, 33, "x", false, 3), PtzSettingsModel::StoreResult::OutOfRange);
        EXPECT_EQ(model.StorePreset(0, 0, "x", false, 3), PtzSettingsModel::StoreResult::OutOfRange);
        EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "refused stores send nothing";

        EXPECT_TRUE(model.CallPreset(0, 95)) << "special presets can be called";
        EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x07, 0x00, 0x5F, 0x67}));
        EXPECT_TRUE(model.CallMenuPreset(0));
        EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x07, 0x00, 0x5F, 0x67})) << "the Menu preset 95";

        EXPECT_TRUE(model.ModifyPreset(0, 5, "Yard", false, 8));
        EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "modify sends nothing";
        EXPECT_TRUE(model.StorePreset(0, 7, "Door", true, 2) == PtzSettingsModel::StoreResult::Stored);
        // Discards the Set frame of preset 7, so that the next read holds the Delete frame alone.
        com2.ReadAll();
        EXPECT_TRUE(model.DeletePreset(0, 7));
        EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x05, 0x00, 0x07, 0x0D})) << "Delete 7";
        // Deleting clears only the "in use" flag; the tour flag, stay time and memo stay in the
        // file.
        EXPECT_EQ(Value(config.Path("CamPsp.xml"), "Camera1", "Psp7"), "0,1,2,0,Door");
    }
    // A new run reads the presets at once: the preset menu and the tour see them.
    PtzSettingsModel next(config.Dir(), count);
    // Read before LoadConfig, which shows that constructing the model is enough to have the
    // presets.
    PresetEntry five = next.Preset(0, 5);
    EXPECT_TRUE(five.inUse);
    EXPECT_FALSE(five.inTour);
    EXPECT_EQ(five.stayTime, 8);
    EXPECT_EQ(five.memo, "Yard");
    EXPECT_FALSE(next.Preset(0, 7).inUse);
    EXPECT_FALSE(next.TourOn(0));

    // The live display's preset menu: the stored presets of a speed dome, none for other cameras.
    next.LoadConfig();
    next.ApplyCamera(0);
    PtzModelPage page(next);
    const auto presets = page.CallablePresets(0);
    // Preset 7 is still in the file but no longer in use, so the menu offers preset 5 alone.
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].number, 5);
    EXPECT_EQ(presets[0].memo, "Yard");
    EXPECT_TRUE(page.CallablePresets(1).empty());
    EXPECT_TRUE(page.CallablePresets(-1).empty());
    page.CallPreset(0, 5);
    EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x07, 0x00, 0x05, 0x0D})) << "Call 5";
}

TEST_F(ModelFixture, TourCallsPresetsOfTouringDomes) {
    DomeOnCom2(0);
    PtzSettingsModel model(config.Dir(), count);
    model.LoadConfig();
    model.ApplyCamera(0);
    PtyPort com2(2);
    ASSERT_EQ(model.StorePreset(0, 3, "a", true, 5), PtzSettingsModel::StoreResult::Stored);
    com2.ReadAll();
    model.Tour().Tick();
    EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "tour switch off";
    model.SetTour(0, true);
    model.Tour().Tick();
    EXPECT_EQ(com2.ReadAll(50), Bytes{});
    // The first tick after switching on calls nothing; the call comes with the second.
    model.Tour().Tick();
    EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x07, 0x00, 0x03, 0x0B})) << "Call 3 at the second tick";
}

TEST_F(ModelFixture, AlarmPortKeptApartFromPtzPorts) {
    PtyPort com1(1);
    SetValue(config.Path("Alarm.xml"), "Port", "ComPort", "1");
    AlarmSettings alarm(config.Dir(), {}, count);
    PtzSettingsModel model(config.Dir(), count);
    // The shipped cameras store Com_Port 0, which is COM1, the same port that was just given to
    // the alarm controller. StartUp must refuse it and leave the port closed.
    EXPECT_FALSE(alarm.StartUp(model.SavedComPorts())) << "COM1 is a camera's PTZ port";
    EXPECT_FALSE(alarm.Controller().PortOpen());

    // Every camera has to move, since one left on index 0 would still reserve COM1. Index 4 is
    // COM5.
    for (int c = 0; c < channels; ++c)
        SetValue(config.Path("CamPtz.xml"), ("Camera" + std::to_string(c + 1)).c_str(), "Com_Port", "4");
    PtzSettingsModel moved(config.Dir(), count);
    EXPECT_TRUE(alarm.StartUp(moved.SavedComPorts()));
    EXPECT_TRUE(alarm.Controller().PortOpen());

    alarm.Controller().m_holdTicks = 30;
    alarm.SaveConfig();
    EXPECT_EQ(Value(config.Path("Alarm.xml"), "AlarmOutLong", "Times"), "30");
}

TEST_F(ModelFixture, MainWindowPageAppliesAndPassesNetworkRequests) {
    DomeOnCom2(1);
    PtzSettingsModel model(config.Dir(), count);
    model.LoadConfig();
    PtzModelPage page(model);
    PtyPort com2(2);
    page.SendPtzCommand(1, Up);
    EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "not applied yet";
    page.ApplyCamera(1);
    page.SendPtzCommand(1, Call);
    page.SendPtzCommand(channels, Up);
    EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "preset commands and channels beyond the count are dropped";
    page.SendPtzCommand(1, Left);
    // Left carries only the pan speed 0x30, and the checksum is 0x01 + 0x04 + 0x30 = 0x35.
    EXPECT_EQ(com2.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x04, 0x30, 0x00, 0x35}));
}
