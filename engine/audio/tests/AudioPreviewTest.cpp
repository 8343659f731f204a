/*
 * Plays previews into files and compares the bytes that come out. With the manual sound clock,
 * time moves only when a test advances it, so each output byte can be foretold; one test uses the
 * real clock instead. The sound driver and the clock mode are settings outside the preview object,
 * so a test that opens a device chooses its driver before calling Init. Files are named after the
 * process, so test processes running side by side do not share them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plat/Sound.h"
#include "plat/SystemTime.h"
#include "plat/Thread.h"
#include "plat/testing/WaitFor.h"
#include "rec/AudioPreview.h"

namespace {

using rec::AudioPreview;

// In the second case 13000 is past 10000 + 2048 = 12048, so the result is 10000 + 500. In the last
// case equal positions count as zero ahead and stay, as they do for a block written right after
// Init.
TEST(AudioPreview, WritePositionStaysAheadOfThePlayCursor) {
    struct Case {
        size_t cursor, written, expected;
    } cases[] = {
        {10000, 10300, 10300},  // ahead by 300: straight on
        {10000, 13000, 10500},  // more than 2,048 ahead: back to 500 ahead
        {23800, 200, 200},      // ahead across the wrap
        {5000, 4000, 5500},     // behind after an underrun
        {0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioPreview::NextWritePosition(c.cursor, c.written), c.expected) << c.cursor;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 1,024 samples last 128 ms at 8 kHz.
std::vector<uint8_t> Block(uint8_t value) { return std::vector<uint8_t>(1024, value); }

// Counts the waits between open attempts instead of waiting.
struct CountingDelay {
    std::vector<uint32_t> waits;
    AudioPreview::Delay Fn() {
        // The function keeps a pointer to this object, so the CountingDelay must outlive the
        // preview that calls it; the tests declare it first.
        return [this](uint32_t ms) { waits.push_back(ms); };
    }
};

TEST(AudioPreview, FileSinkGetsTheCurrentChannelAheadOfTheCursorAndFollowsAChannelSwitch) {
    const std::string path = TempPath("audio-preview");
    plat::SetSoundDriver("file:" + path);
    plat::SetManualSoundClock(true);
    CountingDelay delay;
    AudioPreview preview(delay.Fn());
    ASSERT_TRUE(preview.Init());
    EXPECT_TRUE(delay.waits.empty());
    ASSERT_TRUE(preview.Play());
    plat::AdvanceSoundClock(1000);  // 125 ms of silence played
    // The write position is still 0 while the cursor is at 1000. It counts as 24000, more than
    // 3048, so the block goes to 1500.
    preview.WriteChannel(0, Block(10).data(), 1024);  // lands 500 bytes ahead of the cursor
    preview.WriteChannel(1, Block(99).data(), 1024);  // not the current channel
    EXPECT_EQ(preview.WritePosition(), 1500u + 1024u);
    plat::AdvanceSoundClock(1024);
    // The cursor is now at 2024 and the write position at 2524, 500 ahead, so this block joins the
    // one before without a gap.
    preview.WriteChannel(0, Block(11).data(), 1024);  // follows on
    preview.SetChannel(1);
    plat::AdvanceSoundClock(1024);
    preview.WriteChannel(0, Block(12).data(), 1024);  // no longer current
    // Written at 3548, where the last accepted block ended; the dropped block of channel 0 did not
    // move the position.
    preview.WriteChannel(1, Block(20).data(), 1024);  // the new channel follows at the write position
    // 3,048 bytes have been played so far. This adds 21,952 and makes 25,000: one whole loop and
    // the first 1,000 bytes of the next.
    plat::AdvanceSoundClock(24000 - 3048 + 1000);      // once round the loop and a bit
    preview.Stop();
    const std::vector<uint8_t> out = ReadAll(path);
    ASSERT_EQ(out.size(), 25000u);
    // Checks the half-open range from `from` up to but not including `to`.
    auto span = [&](size_t from, size_t to, uint8_t value) {
        for (size_t i = from; i < to; ++i)
            if (out[i] != value) return false;
        return true;
    };
    // 128 is silence in unsigned 8-bit samples. It fills the loop wherever no block was written,
    // here up to the first block at 1500.
    EXPECT_TRUE(span(0, 1500, 128));
    EXPECT_TRUE(span(1500, 2524, 10));
    EXPECT_TRUE(span(2524, 3548, 11));
    EXPECT_TRUE(span(3548, 4572, 20));
    EXPECT_TRUE(span(4572, 24000, 128));
    // Without new blocks the loop repeats what it holds.
    EXPECT_TRUE(span(24000, 25000, 128));
    std::filesystem::remove(path);
}

TEST(AudioPreview, LoopRepeatsWhenNoBlocksArrive) {
    const std::string path = TempPath("audio-repeat");
    plat::SetSoundDriver("file:" + path);
    plat::SetManualSoundClock(true);
    AudioPreview preview;
    ASSERT_TRUE(preview.Init());
    ASSERT_TRUE(preview.Play());
    preview.Write(Block(7).data(), 1024);  // at the cursor, 0
    // Two full turns put 48,000 bytes in the file, so the block at 0 has to show up again at
    // 24000.
    plat::AdvanceSoundClock(2 * AudioPreview::kBufferBytes);
    const std::vector<uint8_t> out = ReadAll(path);
    ASSERT_EQ(out.size(), 48000u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1023], 7);
    EXPECT_EQ(out[1024], 128);
    EXPECT_EQ(out[24000], 7);
    EXPECT_EQ(out[24000 + 1023], 7);
    std::filesystem::remove(path);
}

TEST(AudioPreview, RealClockFeedsTheSinkWhilePlaying) {
    const std::string path = TempPath("audio-clock");
    plat::SetSoundDriver("file:" + path);
    plat::SetManualSoundClock(false);
    AudioPreview preview;
    ASSERT_TRUE(preview.Init());
    ASSERT_TRUE(preview.Play());
    const auto holds = [](const std::string& file, uintmax_t bytes) {
        return plat::testing::WaitFor([&] { return std::filesystem::file_size(file) >= bytes; }, plat::testing::kWaitLimit,
                                      std::chrono::milliseconds(5));
    };
    // 800 bytes are 100 ms of sound. The result of the wait is not used, as the size check below
    // fails if the bytes did not come.
    holds(path, 800);
    preview.Stop();
    // Taken after Stop, so that it can serve as the final size to compare with later.
    const uintmax_t size = std::filesystem::file_size(path);
    EXPECT_GE(size, 800u);
    // Stopped: nothing more arrives, while another preview on the same clock plays 100 ms.
    const std::string other = TempPath("audio-clock-other");
    plat::SetSoundDriver("file:" + other);
    AudioPreview playing;
    ASSERT_TRUE(playing.Init());
    ASSERT_TRUE(playing.Play());
    // The second preview shows that the clock kept running, so an unchanged first file is due to
    // Stop and not to an idle clock.
    EXPECT_TRUE(holds(other, 800));
    playing.Stop();
    EXPECT_EQ(std::filesystem::file_size(path), size);
    std::filesystem::remove(path);
    std::filesystem::remove(other);
}

TEST(AudioPreview, NoDriverFailsAfterFiveAttemptsAndPlayThenFails) {
    plat::SetSoundDriver("none");
    CountingDelay delay;
    AudioPreview preview(delay.Fn());
    EXPECT_FALSE(preview.Init());
    // Five attempts have four waits between them; none follows the last failure.
    EXPECT_EQ(delay.waits, (std::vector<uint32_t>{500, 500, 500, 500}));
    EXPECT_FALSE(preview.Play());
    preview.Write(Block(1).data(), 1024);  // ignored without a buffer
    preview.Stop();
    // A block that is ignored for want of a buffer leaves the write position alone as well.
    EXPECT_EQ(preview.WritePosition(), 0u);
}

TEST(AudioPreview, UnopenableFileFailsAtOnceAndReleaseEndsPlayback) {
    plat::SetSoundDriver("file:/nonexistent-folder/x/y.raw");
    CountingDelay delay;
    AudioPreview failing(delay.Fn());
    EXPECT_FALSE(failing.Init());
    EXPECT_TRUE(delay.waits.empty());  // not a busy or missing driver: no retries

    const std::string path = TempPath("audio-release");
    plat::SetSoundDriver("file:" + path);
    plat::SetManualSoundClock(true);
    AudioPreview preview;
    ASSERT_TRUE(preview.Init());
    ASSERT_TRUE(preview.Play());
    preview.Release();
    EXPECT_FALSE(preview.Play());
    preview.Write(Block(1).data(), 1024);
    plat::AdvanceSoundClock(1000);
    // The clock did not move before Release, so nothing was played. file_size throws for a missing
    // file, so this also shows that opening the device created it.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    std::filesystem::remove(path);
}

}  // namespace
