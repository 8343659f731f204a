// The control as a browser runs it: kvlhost loads the built module with its language library,
// the network client and the render thread, and writes what its window shows.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "xui/XvfbServer.h"

namespace {
namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;
Rgb At(const wxImage& image, int x, int y) { return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}; }
const Rgb kBlack{0, 0, 0};

class KvlHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!fs::exists(KVLIE_MODULE)) GTEST_SKIP() << "the viewer control is not built";
        // The host runs on a display of its own: on a shared one, another program's window may
        // stand over the host's and end up in its picture.
        x_ = std::make_unique<xui::XvfbServer>();
        if (!x_->Running()) GTEST_SKIP() << "no X server";
        work_ = fs::temp_directory_path() / ("kvlhost-test-" + std::to_string(::getpid()));
        fs::create_directories(work_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
    // Runs the host with a profile of the given text; its exit status. Without the module
    // named, the host runs the control registered in a class registry of the test's own.
    int Run(const std::string& profile, const fs::path& shot, bool named = true) {
        std::ofstream(work_ / "KvlIE.INI") << profile;
        std::string command = "DISPLAY='" + x_->Display() + "' KVLIE_PROFILE='" + (work_ / "KvlIE.INI").string() + "' DVR_REGISTRY='" +
                              (work_ / "registry").string() + "' '" + KVLHOST + "'" +
                              (named ? std::string(" --module '") + KVLIE_MODULE + "'" : std::string()) +
                              " --url http://station.example/ --screenshot '" + shot.string() + "' > '" +
                              (work_ / "out.txt").string() + "' 2>&1";
        return std::system(command.c_str());
    }
    std::string Output() const {
        std::ifstream in(work_ / "out.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path work_;
    std::unique_ptr<xui::XvfbServer> x_;
};

TEST_F(KvlHost, ControlStandsWithItsButtonsAndFourEmptyCells) {
    const fs::path shot = work_ / "shot.png";
    // The setup dialog is not asked for, and the off-screen display engine draws.
    ASSERT_EQ(Run("[Init]\nShow=0\nNorm=1\nVideoMode=1\n", shot), 0);
    wxInitializer gui;
    ASSERT_TRUE(gui.IsOk());
    wxInitAllImageHandlers();
    wxImage image;
    ASSERT_TRUE(image.LoadFile(shot.string(), wxBITMAP_TYPE_PNG));

    // The login button's picture: its face inside the ring at the button's centre.
    EXPECT_EQ(At(image, 4 + 26, 4 + 21), Rgb({0x30, 0x70, 0xC0}));
    // The video window (at 200, 50, 704 x 576) in four cells: black tiles, the selected first
    // cell framed in red, the others in grey.
    EXPECT_EQ(At(image, 200 + 176, 50 + 144), kBlack);
    EXPECT_EQ(At(image, 200 + 528, 50 + 432), kBlack);
    EXPECT_EQ(At(image, 200 + 100, 50), Rgb({255, 0, 0}));
    EXPECT_EQ(At(image, 200 + 352 + 100, 50), Rgb({90, 90, 90}));
}

// The first start finds no registered control: it registers the one built beside the host
// and runs it; the next start finds it registered.
TEST_F(KvlHost, FirstStartRegistersTheControlBuiltBesideTheHost) {
    const fs::path shot = work_ / "shot.png";
    ASSERT_EQ(Run("[Init]\nShow=0\nNorm=1\nVideoMode=1\n", shot, false), 0) << Output();
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_TRUE(fs::exists(work_ / "registry"));
    fs::remove(shot);
    ASSERT_EQ(Run("[Init]\nShow=0\nNorm=1\nVideoMode=1\n", shot, false), 0) << Output();
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(KvlHost, ARegisteredControlWhoseFileIsGoneGivesWayToTheOneBesideTheHost) {
    // Registered from a build that was removed since.
    const fs::path removed = work_ / "removed-build";
    fs::create_directories(removed);
    // The control with its language libraries, as an install lays them out.
    for (const auto& entry : fs::directory_iterator(fs::path(KVLIE_MODULE).parent_path()))
        if (entry.path().filename().string().rfind("libKvl", 0) == 0) fs::copy_file(entry.path(), removed / entry.path().filename());
    const std::string registerCommand = "DVR_REGISTRY='" + (work_ / "registry").string() + "' '" + KVLHOST +
                                        "' --register --module '" + (removed / "libKvlIE.so").string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(registerCommand.c_str()), 0);
    fs::remove_all(removed);

    const fs::path shot = work_ / "shot.png";
    ASSERT_EQ(Run("[Init]\nShow=0\nNorm=1\nVideoMode=1\n", shot, false), 0) << Output();
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_NE(Output().find("is gone; registering the one beside kvlhost"), std::string::npos) << Output();
    std::ifstream in(work_ / "registry");
    const std::string registry{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(registry.find("removed-build"), std::string::npos) << registry;
    EXPECT_NE(registry.find(fs::path(KVLIE_MODULE).filename().string()), std::string::npos) << registry;
}

// Help needs no display: the usage on standard output, and success.
TEST(KvlHostHelp, PrintsItsUsageAndSucceedsWithoutAWindow) {
    const fs::path out = fs::temp_directory_path() / ("kvlhost-help-" + std::to_string(::getpid()) + ".txt");
    for (const char* option : {"--help", "-h"}) {
        const std::string command = std::string("DISPLAY= '") + KVLHOST + "' " + option + " > '" + out.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << option;
        std::ifstream in(out);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(text.rfind("usage: kvlhost", 0), 0u) << text;
        EXPECT_NE(text.find("--module PATH"), std::string::npos);
    }
    const std::string wrong = std::string("DISPLAY= '") + KVLHOST + "' --no-such-option > '" + out.string() + "' 2>&1";
    EXPECT_NE(std::system(wrong.c_str()), 0);
    fs::remove(out);
}

}  // namespace
