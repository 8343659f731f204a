#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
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

// Retries against a device that is not there (the live audio tries five times) say so in one
// line, not in the sound library's own reports of every attempt.
TEST(SoundLoop, MissingDeviceIsSaidOnceInOneLine) {
    const std::string log = std::filesystem::temp_directory_path() / ("sound-stderr-" + std::to_string(getpid()));
    fflush(stderr);
    const int saved = dup(2);
    FILE* capture = fopen(log.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), 2);
    plat::SetSoundDriver("alsa:dvr-no-such-device");
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::unique_ptr<plat::SoundDevice> device;
        EXPECT_NE(plat::SoundDevice::Open(&device), plat::SoundOpenResult::Ok);
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(capture);
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no sound device \"dvr-no-such-device\""), std::string::npos) << lines[0];
}

}  // namespace
