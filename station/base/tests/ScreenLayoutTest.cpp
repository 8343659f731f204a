/*
 * Loads a copy of the shipped layout for the real primary display and expects success exactly when
 * that display has a supported size. Since the outcome depends on the machine, the test works out
 * from the measured size which result to check.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>

#include "MainLayout.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "WxMessagePresenter.h"
#include "GuiTestKit.h"

namespace fs = std::filesystem;

namespace {

// Starts the GUI library once; tests skip themselves when no display is reachable.
bool StartGui()
{
    return StartTestGui("station_shell_screen_test");
}

}  // namespace

TEST(ScreenLayout, LoadsTheShippedFileForThePrimaryDisplayOrRefusesIt)
{
    if (!StartGui())
        GTEST_SKIP() << "no display";
    InstallWxMessagePresenter();
    SetMessageBoxHeadless(true);  // never block on a box

    TempFolder work;
    fs::create_directory(work / "config");
    fs::copy_file(DVR_SHIPPED_LAYOUT, work / "config" / "TMainDlg.xml");
    const fs::path previous = fs::current_path();
    // The load below is given no path, so the test puts config/TMainDlg.xml in a temporary folder
    // and makes that the working directory.
    fs::current_path(work.path());

    const wxRect screen = wxDisplay(0u).GetGeometry();
    MainLayout layout;
    ::testing::internal::CaptureStderr();
    const bool loaded = layout.LoadMainLayout();
    const std::string written = ::testing::internal::GetCapturedStderr();
    // Restored before the checks and before the temporary folder goes out of scope, so later tests
    // do not run in it.
    fs::current_path(previous);

    const bool supported = MainLayout::IsSupportedScreen(screen.GetWidth(), screen.GetHeight());
    EXPECT_EQ(loaded, supported) << screen.GetWidth() << "x" << screen.GetHeight();
    if (supported) {
        EXPECT_EQ(layout.mainRect.width, screen.GetWidth());
        EXPECT_EQ(layout.mainRect.height, screen.GetHeight());
    } else {
        EXPECT_NE(written.find("MSGBOX\tMessage\tResolution not supported\n"), std::string::npos) << written;
    }
}
