#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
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

}  // namespace
