// The playback program reads what the station hands over in config/PlaybackDlg.xml: the shipped
// file with the station's values in it, run from the station's working folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlaybackHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/playback_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = pattern;
        fs::create_directories(work_ / "config");
    }
    void TearDown() override { fs::remove_all(work_); }

    // The shipped file with the values the station sets before it starts the program.
    void HandOver(int channels, int norm, int mode) {
        std::string text = ReadText(SHIPPED_HANDOVER);
        text = std::regex_replace(text, std::regex(R"(<Channels Num="\d+")"), "<Channels Num=\"" + std::to_string(channels) + "\"");
        text = std::regex_replace(text, std::regex(R"(<Norm Type="\d+")"), "<Norm Type=\"" + std::to_string(norm) + "\"");
        text = std::regex_replace(text, std::regex(R"(<Mode Type="\d+")"), "<Mode Type=\"" + std::to_string(mode) + "\"");
        std::ofstream(work_ / "config/PlaybackDlg.xml") << text;
    }

    // Runs the program in the working folder, as the station does (no arguments); its status.
    int Run() {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work_.c_str()) != 0) _exit(127);
            setenv("DVR_PLAYBACK_TRACE", (work_ / "trace").c_str(), 1);
            execl(PLAYBACK_PROGRAM, PLAYBACK_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string Trace() const { return ReadText(work_ / "trace"); }

    fs::path work_;
};

TEST_F(PlaybackHandOver, TheStationsValuesAreRead) {
    HandOver(16, 1, 3);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Trace(), "argc=1 channels=16 norm=1 mode=3\n");
    HandOver(4, 0, 1);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Trace(), "argc=1 channels=16 norm=1 mode=3\nargc=1 channels=4 norm=0 mode=1\n");
}

TEST_F(PlaybackHandOver, AMissingOrIncompleteFileEndsTheProgramWithAFailure) {
    EXPECT_EQ(Run(), 1);
    std::ofstream(work_ / "config/PlaybackDlg.xml") << "<PlaybackDlg ValueNums=\"3\"><Channels Num=\"16\"/></PlaybackDlg>";
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Trace(), "argc=1 channels=16 norm=-1 mode=-1\n");
    std::ofstream(work_ / "config/PlaybackDlg.xml") << "<PlaybackDlg";
    EXPECT_EQ(Run(), 1);
}

}  // namespace
