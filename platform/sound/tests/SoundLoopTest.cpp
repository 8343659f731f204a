#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "plat/Sound.h"

namespace {

std::unique_ptr<plat::SoundLoop> FileLoop(const std::string& path) {
    plat::SetSoundDriver("file:" + path);
    plat::SetManualSoundClock(true);
    std::unique_ptr<plat::SoundDevice> device;
    EXPECT_EQ(plat::SoundDevice::Open(&device), plat::SoundOpenResult::Ok);
    return plat::SoundDevice::CreateLoop(std::move(device), 24000, plat::SoundFormat{});
}

TEST(SoundLoop, LockSplitsAtTheWrapAndRefusesWhatDoesNotFit) {
    const std::string path = (std::filesystem::temp_directory_path() / ("loop-" + std::to_string(getpid()))).string();
    auto loop = FileLoop(path);
    ASSERT_NE(loop, nullptr);
    plat::SoundLoop::Region r;
    ASSERT_EQ(loop->Lock(23500, 1024, &r), plat::SoundLockResult::Ok);
    EXPECT_EQ(r.firstBytes, 500u);
    EXPECT_EQ(r.secondBytes, 524u);
    EXPECT_EQ(r.first[0], 128);  // silence at creation
    loop->Unlock();
    EXPECT_EQ(loop->Lock(0, 24001, &r), plat::SoundLockResult::Failed);
    EXPECT_EQ(loop->Lock(24000, 1, &r), plat::SoundLockResult::Failed);
    // The cursor wraps as the output plays.
    loop->SetPosition(23990);
    ASSERT_TRUE(loop->Play());
    plat::AdvanceSoundClock(20);
    EXPECT_EQ(loop->PlayCursor(), 10u);
    loop->Stop();
    plat::AdvanceSoundClock(20);  // stopped loops are not fed
    EXPECT_EQ(loop->PlayCursor(), 10u);
    EXPECT_EQ(std::filesystem::file_size(path), 20u);
    std::filesystem::remove(path);
}

TEST(SoundLoop, NoneReportsNoDriver) {
    plat::SetSoundDriver("none");
    std::unique_ptr<plat::SoundDevice> device;
    EXPECT_EQ(plat::SoundDevice::Open(&device), plat::SoundOpenResult::NoDriver);
    EXPECT_EQ(plat::SoundDriverName(), "none");
}

// Runs `body` with standard error going to a file; gives the lines written meanwhile.
template <typename Body>
std::vector<std::string> StderrLinesOf(Body body) {
    const std::string log = std::filesystem::temp_directory_path() / ("sound-stderr-" + std::to_string(getpid()));
    fflush(stderr);
    const int saved = dup(2);
    FILE* capture = fopen(log.c_str(), "w");
    EXPECT_NE(capture, nullptr);
    if (!capture) return {};
    dup2(fileno(capture), 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(capture);
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(log);
    return lines;
}

// A mistyped setting plays nowhere: it is said once, with what would have been understood, and
// the output reports no driver as "none" does (never the default device behind the operator's back).
TEST(SoundLoop, UnknownDriverIsRefusedInOneLineNamingTheKnownOnes) {
    for (const std::string setting : {"pulse", "ALSA", "oss:/dev/dsp", "files:/tmp/x.raw"}) {
        SCOPED_TRACE(setting);
        const auto lines = StderrLinesOf([&] {
            plat::SetSoundDriver(setting);
            for (int attempt = 0; attempt < 3; ++attempt) {
                std::unique_ptr<plat::SoundDevice> device;
                EXPECT_EQ(plat::SoundDevice::Open(&device), plat::SoundOpenResult::NoDriver);
            }
        });
        EXPECT_EQ(plat::SoundDriverName(), "none");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("DVR_AUDIO_SINK \"" + setting + "\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("alsa, file:PATH, none"), std::string::npos) << lines[0];
    }
    // Known names are chosen without a word.
    const auto lines = StderrLinesOf([] { plat::SetSoundDriver("none"); });
    EXPECT_TRUE(lines.empty());
}

// The setting as the station gets it, at the first open. The death test's own process starts
// afresh, before any choice was made.
TEST(SoundLoop, UnknownSettingInTheEnvironmentIsRefusedAtTheFirstOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DVR_AUDIO_SINK", "pulse", 1);
            std::unique_ptr<plat::SoundDevice> device;
            const bool refused = plat::SoundDevice::Open(&device) == plat::SoundOpenResult::NoDriver;
            std::exit(refused && plat::SoundDriverName() == "none" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "DVR_AUDIO_SINK \"pulse\" names no sound driver \\(known: alsa, file:PATH, none\\)");
}

// Retries against a device that is not there (the live audio tries five times) say so in one
// line, not in the sound library's own reports of every attempt.
TEST(SoundLoop, MissingDeviceIsSaidOnceInOneLine) {
    const auto lines = StderrLinesOf([] {
        plat::SetSoundDriver("alsa:dvr-no-such-device");
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::unique_ptr<plat::SoundDevice> device;
            EXPECT_NE(plat::SoundDevice::Open(&device), plat::SoundOpenResult::Ok);
        }
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no sound device \"dvr-no-such-device\""), std::string::npos) << lines[0];
}

}  // namespace
