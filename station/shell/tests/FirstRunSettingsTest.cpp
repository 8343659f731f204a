// The first-run settings as stored: when the dialog is due (and the skip after a timed reboot),
// what start-up reads, what OK writes, and how the typed port is read.
#include <climits>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "FirstRunConfig.h"
#include "InitSetSettings.h"
#include "SettingsValue.h"
#include "TestSupport.h"
#include "XmlSettingsFile.h"

namespace fs = std::filesystem;

namespace {

class FirstRunSettingsTest : public ::testing::Test, protected FirstRunConfig {
protected:
    // One start-up's decision, with fresh objects as each start has.
    FirstRunDecision Start()
    {
        InitSetSettings settings(Folder());
        settings.Load();
        return settings.Decide();
    }
};

}  // namespace

TEST_F(FirstRunSettingsTest, ShowsWhenAskedAndSkipsExactlyOnceAfterATimedReboot)
{
    struct Case {
        const char* showInitSet;
        const char* closeByAutoRun;
        FirstRunDecision first;
        const char* closeByAutoRunAfter;
        FirstRunDecision second;
    } const cases[] = {
        {"0", "0", FirstRunDecision::Skip, "0", FirstRunDecision::Skip},
        {"1", "0", FirstRunDecision::Show, "0", FirstRunDecision::Show},
        {"1", "1", FirstRunDecision::SkipOnceAfterReboot, "0", FirstRunDecision::Show},
        // The reboot mark is read (and cleared) only when the dialog is asked for.
        {"0", "1", FirstRunDecision::Skip, "1", FirstRunDecision::Skip},
        {"7", "3", FirstRunDecision::SkipOnceAfterReboot, "0", FirstRunDecision::Show},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ShowInitSet=") + c.showInitSet + " CloseByAutoRun=" + c.closeByAutoRun);
        Set("SysBase.xml", "Init_Settings", "ShowInitSet", c.showInitSet);
        Set("SysBase.xml", "AutoReboot", "CloseByAutoRun", c.closeByAutoRun);
        EXPECT_EQ(Start(), c.first);
        EXPECT_EQ(Get("SysBase.xml", "AutoReboot", "CloseByAutoRun"), c.closeByAutoRunAfter);
        EXPECT_EQ(Start(), c.second);
        EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "ShowInitSet"), c.showInitSet);
    }
}

TEST_F(FirstRunSettingsTest, ReadsTheStoredChoicesAndKeepsDefaultsForWhatIsUnreadable)
{
    Set("SysBase.xml", "Init_Settings", "VideoMode", "2");
    Set("SysBase.xml", "Init_Settings", "VideoStandard", "0");
    Set("NetBase.xml", "Net_Port", "StartHttp", "1");
    Set("NetBase.xml", "Net_Port", "Http_Port", "8080");
    InitSetSettings settings(Folder());
    settings.Load();
    EXPECT_TRUE(settings.Values().showInitSet);
    EXPECT_EQ(settings.Values().videoMode, 2);
    EXPECT_EQ(settings.Values().videoStandard, 0);
    EXPECT_TRUE(settings.Values().startHttp);
    EXPECT_EQ(settings.Values().httpPort, 8080);

    // A standard the engine does not know would fail every start: anything but 0 is PAL. A mode
    // is kept as stored (a failing display asks for the dialog again); a value that is no number
    // keeps the default.
    Set("SysBase.xml", "Init_Settings", "VideoStandard", "5");
    Set("SysBase.xml", "Init_Settings", "VideoMode", "9");
    Set("NetBase.xml", "Net_Port", "Http_Port", "http");
    InitSetSettings odd(Folder());
    odd.Load();
    EXPECT_EQ(odd.Values().videoStandard, 1);
    EXPECT_EQ(odd.Values().videoMode, 9);
    EXPECT_EQ(odd.Values().httpPort, 80);

    // Without files nothing is due and the defaults stand.
    fs::remove_all(m_root / "config");
    InitSetSettings none(Folder());
    none.Load();
    EXPECT_EQ(none.Decide(), FirstRunDecision::Skip);
    const InitSetValues defaults;
    EXPECT_EQ(none.Values().videoStandard, defaults.videoStandard);
    EXPECT_EQ(none.Values().videoMode, defaults.videoMode);
    EXPECT_EQ(none.Values().httpPort, 80);
    EXPECT_FALSE(fs::exists(m_root / "config"));
}

TEST_F(FirstRunSettingsTest, SaveWritesTheFiveValuesAndLeavesTheOtherKeys)
{
    const std::string sysBefore = ReadTextFile(m_root / "config" / "SysBase.xml");
    InitSetSettings settings(Folder());
    settings.Load();
    InitSetValues chosen;
    chosen.showInitSet = false;
    chosen.videoMode = 3;
    chosen.videoStandard = 1;
    chosen.startHttp = true;
    chosen.httpPort = 65535;
    ASSERT_TRUE(settings.Save(chosen));
    EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "ShowInitSet"), "0");
    EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "VideoMode"), "3");
    EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "VideoStandard"), "1");
    EXPECT_EQ(Get("NetBase.xml", "Net_Port", "StartHttp"), "1");
    EXPECT_EQ(Get("NetBase.xml", "Net_Port", "Http_Port"), "65535");
    EXPECT_EQ(Get("NetBase.xml", "Net_Port", "Control_Port"), "9881");
    EXPECT_EQ(Get("SysBase.xml", "AutoReboot", "Hour"), "3");
    EXPECT_FALSE(fs::exists(m_root / "config" / "SysBase.xml.bak"));
    EXPECT_NE(sysBefore, ReadTextFile(m_root / "config" / "SysBase.xml"));

    // The next start runs with the saved values and does not ask again.
    InitSetSettings next(Folder());
    next.Load();
    EXPECT_EQ(next.Decide(), FirstRunDecision::Skip);
    EXPECT_EQ(next.Values().videoMode, 3);
    EXPECT_EQ(next.Values().videoStandard, 1);
    EXPECT_EQ(next.Values().httpPort, 65535);
}

TEST(FirstRunPort, IsReadLikeANumberAtTheStartAndChecked)
{
    struct Case {
        const char* text;
        bool readable;
        int port;
        bool valid;
    } const cases[] = {
        {"80", true, 80, true},          {" 8080", true, 8080, true},     {"443x", true, 443, true},
        {"65535", true, 65535, true},    {"65536", true, 65536, false},   {"0", true, 0, false},
        {"-1", true, -1, false},         {"", false, 0, false},           {"port", false, 0, false},
        {"99999999999", true, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int port = 0;
        ASSERT_EQ(InitSetSettings::ParsePort(c.text, port), c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(InitSetSettings::IsValidHttpPort(port), c.valid);
    }
}
