// The station's language follows the system's locale: the real station under a Chinese locale
// shows its windows in Chinese, and under a locale the machine lacks it starts in English and
// says so in one line.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "StationFixture.h"
#include "xui/LatinFonts.h"
#include "xui/UiMap.h"
#include "xui/XInput.h"
#include "plat/testing/ToolInstalled.h"

namespace {

constexpr auto kShowTimeout = std::chrono::seconds(60);

class StationLanguage : public OffscreenStationRun {
protected:
    void TearDown() override
    {
        input.reset();  // its connection closes before the display goes
        StationRun::TearDown();
    }

    void StartIn(const std::string& locale, const fs::path& fontConfig = {})
    {
        environment = {{"LANG", locale}};
        if (!fontConfig.empty())
            environment.emplace_back("FONTCONFIG_FILE", fontConfig.string());
        station = Start("station.err");
        ASSERT_TRUE(WaitForLiveView(10)) << (WaitAtMost(station, 1) == -1 ? "running" : "ended") << "; its errors:\n"
                                         << ReadAll(work / "station.err");
    }

    xui::Control Shown(const std::string& key)
    {
        const std::optional<xui::Control> control = xui::WaitForControl((work / "ui.map").string(), key, kShowTimeout);
        if (!control) {
            ADD_FAILURE() << key << " never showed";
            return {};
        }
        return *control;
    }

    // Presses LOCK, as an operator does to log in, until the login dialog shows.
    xui::Control OpenLoginDialog()
    {
        input.emplace();
        for (int attempt = 0; attempt < 5; ++attempt) {
            input->ClickCentre(Shown("ID_BITMAPBUTTON_MAINDLG_LOCK"));
            input->Sync();
            if (const auto label = xui::WaitForControl((work / "ui.map").string(), "ID_STATICTEXT_DVRLOGINDLG_NAME",
                                                       std::chrono::seconds(4)))
                return *label;
        }
        ADD_FAILURE() << "the login dialog never showed";
        return {};
    }

    std::vector<std::string> LanguageLines()
    {
        std::vector<std::string> lines;
        std::istringstream err(ReadAll(work / "station.err"));
        for (std::string line; std::getline(err, line);)
            if (line.rfind("language:", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    pid_t station = -1;
    std::optional<xui::XInput> input;
};

TEST_F(StationLanguage, UnderAChineseLocaleTheWindowsAreInChinese)
{
    ASSERT_NE(CommandOutput("locale -a").find("zh_CN.utf8"), std::string::npos)
        << "the locale zh_CN.UTF-8 is not installed here: scripts/install-deps installs it";
    ASSERT_NO_FATAL_FAILURE(StartIn("zh_CN.UTF-8"));
    EXPECT_EQ(Shown("ID_MAINDLG").top, "主窗口");
    const xui::Control name = OpenLoginDialog();
    EXPECT_EQ(name.label, "用户名");
    EXPECT_EQ(name.top, "登录");
    EXPECT_EQ(Shown("ID_STATICTEXT_DVRLOGINDLG_PASSWORD").label, "密码");
    EXPECT_TRUE(LanguageLines().empty()) << ReadAll(work / "station.err");
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
}

// Without a font for the language (fontconfig shown only the DejaVu fonts) the windows keep the
// Chinese texts, and one line says why they show as boxes.
TEST_F(StationLanguage, UnderAChineseLocaleWithoutACjkFontItSaysSoOnce)
{
    const fs::path fonts = xui::WriteLatinOnlyFontConfig(work);
    ASSERT_FALSE(fonts.empty()) << "no DejaVu fonts (fonts-dejavu-core)";
    ASSERT_NO_FATAL_FAILURE(StartIn("zh_CN.UTF-8", fonts));
    EXPECT_EQ(Shown("ID_MAINDLG").top, "主窗口");
    const std::vector<std::string> lines = LanguageLines();
    ASSERT_EQ(lines.size(), 1u) << ReadAll(work / "station.err");
    EXPECT_EQ(lines[0], "language: no font on this machine has the characters of the zh_CN texts; they show as empty "
                        "boxes (scripts/install-deps installs fonts-wqy-microhei for Chinese)");
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
}

// A catalog of the language in the working folder is the one the station takes, before the
// one built beside the program: its texts show, and what it does not translate stays English.
TEST_F(StationLanguage, ACatalogInTheWorkingFolderComesBeforeTheOneBesideTheProgram)
{
    ASSERT_NE(CommandOutput("locale -a").find("zh_CN.utf8"), std::string::npos)
        << "the locale zh_CN.UTF-8 is not installed here: scripts/install-deps installs it";
    if (!plat::testing::ToolInstalled("msgfmt"))
        GTEST_SKIP() << "msgfmt (gettext) is not installed";
    const fs::path folder = work / "zh_CN" / "LC_MESSAGES";
    fs::create_directories(folder);
    std::ofstream(folder / "dvr.po") << "msgid \"\"\n"
                                        "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                        "msgid \"User Name\"\n"
                                        "msgstr \"Operator of this site\"\n";
    ASSERT_EQ(std::system(("msgfmt -o '" + (folder / "dvr.mo").string() + "' '" + (folder / "dvr.po").string() + "'").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(StartIn("zh_CN.UTF-8"));
    const xui::Control name = OpenLoginDialog();
    EXPECT_EQ(name.label, "Operator of this site");
    EXPECT_EQ(Shown("ID_STATICTEXT_DVRLOGINDLG_PASSWORD").label, "Password");
    EXPECT_TRUE(LanguageLines().empty()) << ReadAll(work / "station.err");
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
}

TEST_F(StationLanguage, UnderALocaleTheMachineLacksItStartsInEnglishAndSaysSoOnce)
{
    // The language has a catalog, but the C library knows no such locale.
    ASSERT_NO_FATAL_FAILURE(StartIn("zh_CN.UTF-8@nowhere"));
    EXPECT_EQ(Shown("ID_MAINDLG").top, "MainDlg");
    EXPECT_EQ(OpenLoginDialog().label, "User Name");
    const std::vector<std::string> lines = LanguageLines();
    ASSERT_EQ(lines.size(), 1u) << ReadAll(work / "station.err");
    EXPECT_NE(lines[0].find("zh_CN.UTF-8@nowhere is not installed"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadAll(work / "station.err").find("Cannot set locale"), std::string::npos);
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
}

}  // namespace
