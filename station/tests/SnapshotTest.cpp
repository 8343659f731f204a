// A snapshot of the selected channel with the real engine and the virtual board: a 24-bit BMP
// of the doubled picture size that holds the channel's picture.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "DisplayPanel.h"
#include "MessageBox.h"
#include "Recbase.h"
#include "ModelPages.h"
#include "RecbaseConfigEngine.h"
#include "StationSettings.h"
#include "StderrLog.h"
#include "StationGlobals.h"
#include "plat/testing/GuiStart.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the main window as the panel's owner: it builds settings and pages on the engine's
// own configuration class, and ignores full-screen requests because the test has no main window to
// resize.
class TestOwner : public DisplayPanelOwner {
public:
    explicit TestOwner(const wxString& config) : m_settings(config, Services()), m_pages(MakeModelPages(m_settings))
    {
        m_settings.LoadAll();
    }
    void SetFullScreen(bool) override {}
    StationPages& Pages() override { return m_pages; }

private:
    // Runs inside the constructor's initializer list, before m_settings and m_pages exist, so it
    // may touch only m_engine and m_sink.
    StationSettings::Services Services()
    {
        StationSettings::Services services;
        services.context = StationConfigContext();
        services.engine = &m_engine;
        services.station = &m_sink;
        // Every drive letter counts as present, so the settings' drive check doesn't depend on the
        // machine running the test.
        services.driveExists = [](char) { return true; };
        return services;
    }
    // The declaration order matters: m_engine and m_sink are constructed before m_settings, which
    // receives their addresses, and m_pages comes last because it is made from m_settings.
    // Destruction runs the other way round.
    RecbaseConfigEngine m_engine;
    MainStationSink m_sink;
    StationSettings m_settings;
    StationPages m_pages;
};

// Reads four bytes, lowest first; the caller makes sure that at + 3 is inside the buffer. Each
// char goes through uint8_t because a signed char of 0xC0 would otherwise spread its sign bit over
// the upper bytes. C0 02 00 00 gives 192 + 2 * 256 = 704.
uint32_t Le32(const std::vector<char>& b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

// Takes a reference picture straight from the engine, lets the panel save its own snapshot of the
// same channel, and compares the file's header and pixels with the reference.
TEST(Snapshot, SelectedChannelIsSavedDoubledAsBmp)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const fs::path work = fs::temp_directory_path() / ("station-snapshot-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "drives" / "C");
    fs::copy(fs::path(DVR_BIN_DIR) / "config", work / "config", fs::copy_options::recursive);
    // The relative "config" given to TestOwner below resolves against this folder, so the test
    // works on the copy.
    fs::current_path(work);
    setenv("DVR_DRIVES", ("C=" + (work / "drives" / "C").string()).c_str(), 1);
    setenv("DVR_AUDIO_SINK", "none", 1);
    setenv("DVR_PROTECT_KEY", (work / "machine.key").c_str(), 1);

    ASSERT_TRUE(plat::testing::StartGuiLibrary("station_snapshot_test"));
    wxInitAllImageHandlers();
    SetMessageBoxHeadless(true);
    InstallStderrLog();

    int type = 0, subType = 0, channels = 0;
    ASSERT_EQ(KvlInitGlobal(KVL_STANDARD_PAL, &type, &subType), 0);
    ASSERT_EQ(KvlGetChannels(&channels), 0);
    ChannelCount = StationChannelCount(channels);
    VideoStandard = KVL_STANDARD_PAL;
    ASSERT_GE(ChannelCount, 1);
    ASSERT_EQ(KvlStartCapture(), 0);
    ASSERT_EQ(KvlEnableChannel(0, 1), 0);
    ASSERT_EQ(KvlOpenChannel(0, 0), 0);

    int w = 0, h = 0;
    ASSERT_EQ(KvlGetVideoSize(&w, &h), 0);
    ASSERT_EQ(w, 352);
    ASSERT_EQ(h, 288);
    std::vector<uint8_t> picture(std::size_t(w) * h * 3, 0);
    // Wait for the channel's first picture (the test card is never black).
    for (int attempt = 0; attempt < 200 && picture[0] == 0; ++attempt) {
        // The buffer starts at zero, so a nonzero first byte means a picture has arrived. The
        // sleeps add up to at most 200 * 20 ms = 4 s.
        ASSERT_EQ(KvlGetRGBData(0, picture.data()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(picture[0], 0);

    {
        TestOwner owner("config");
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "snapshot", wxPoint(0, 0), wxSize(820, 620));
        DisplayPanel* panel = new DisplayPanel(frame, ID_DISPLAYPANEL, wxPoint(0, 0), wxSize(800, 600));
        panel->SetOwner(&owner);
        panel->SetScreenLayout(3);
        // The point lies in the top left cell, so the hit selects channel 0, the one opened and
        // captured above.
        ASSERT_TRUE(panel->HitTestCell(10, 10));
        EXPECT_EQ(panel->GetSelectedChannel(), 0);
        panel->SaveSnapshot();
        const fs::path file = panel->LastSnapshotFile().utf8_string();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.parent_path().filename(), "snapshot");
        EXPECT_NE(file.filename().string().find("_Camera1.bmp"), std::string::npos);

        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A BMP's file header (14 bytes) and info header (40 bytes) make 54, which covers the
        // fixed offsets read next.
        ASSERT_GE(bytes.size(), 54u);
        // Width is at offset 18, height at 22 and bits per pixel at 28; 704 x 576 is twice 352 x
        // 288.
        EXPECT_EQ(Le32(bytes, 18), 704u);
        EXPECT_EQ(Le32(bytes, 22), 576u);
        EXPECT_EQ(uint8_t(bytes[28]), 24);

        // The doubled picture's even pixels are the source pixels; all but the running counter
        // match the picture taken just before.
        wxImage saved(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_BMP);
        ASSERT_TRUE(saved.IsOk());
        long same = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are packed without padding, three bytes a pixel: x = 10, y = 1 starts at
                // (352 + 10) * 3 = 1086 and is compared with saved pixel (20, 2).
                const uint8_t* p = &picture[(std::size_t(y) * w + x) * 3];
                if (saved.GetRed(2 * x, 2 * y) == p[0] && saved.GetGreen(2 * x, 2 * y) == p[1] &&
                    saved.GetBlue(2 * x, 2 * y) == p[2])
                    ++same;
            }
        // Of 352 * 288 = 101376 pixels, more than 91238 must match.
        EXPECT_GT(same, long(w) * h * 9 / 10);

        // A double-click on a cell shows that cell's channel alone; another brings the grid back.
        const auto doubleClick = [panel](int x, int y) {
            wxMouseEvent click(wxEVT_LEFT_DCLICK);
            click.SetEventObject(panel);
            click.m_x = x;
            click.m_y = y;
            // The handlers run within this call, so the checks can follow at once without an event
            // loop.
            panel->ProcessWindowEvent(click);
        };
        const wxSize client = panel->GetClientSize();
        // Three eighths is the middle of the second of four columns or rows: in an 800 x 600
        // client area, (300, 225) lies in a 200 x 150 cell. Counting from zero, that is channel 1
        // * 4 + 1 = 5.
        doubleClick(client.GetWidth() * 3 / 8, client.GetHeight() * 3 / 8);  // second row, second column
        EXPECT_TRUE(panel->IsSingleView());
        EXPECT_EQ(panel->GetSelectedChannel(), 5);
        // In the grid this point belongs to channel 0, so the check below also proves that leaving
        // the single view doesn't select by position.
        doubleClick(10, 10);
        EXPECT_FALSE(panel->IsSingleView());
        EXPECT_EQ(panel->GetSelectedChannel(), 5) << "the single view's channel stays selected";
        frame->Destroy();
    }
    // The engine is shut down in the reverse order of its start: channel, capture, then the global
    // state.
    EXPECT_EQ(KvlCloseChannel(0), 0);
    EXPECT_EQ(KvlStopCapture(), 0);
    EXPECT_EQ(KvlUninitGlobal(), 0);
    wxEntryCleanup();
    // Steps out of the working folder before deleting it, so the process isn't left with a current
    // directory that no longer exists.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
}
