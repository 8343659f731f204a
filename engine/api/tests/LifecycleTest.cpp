/*
 * Drives the engine through initialisation, running and release on virtual boards, checking return
 * codes, messages on stderr and thread counts. The boards must be configured before KvlInitGlobal,
 * which the fixture's Init does in that order; the failure cases call UseBoards themselves because
 * they expect a code other than 0. The fixture's TearDown releases the engine once more after each
 * test and expects 0 even when the test has already done so.
 */
#include <string>

#include "EngineFixture.h"

namespace {

using enginetest::Board;
using enginetest::EngineTest;
using enginetest::ThreadCount;
using enginetest::UseBoards;

TEST_F(EngineTest, ReportsChannelsBoardKindAndPictureSize) {
    Init({Board(18, 3, 8), Board(1, 2, 16)}, KVL_STANDARD_NTSC);
    // Channels add up over the boards, 8 + 16 = 24, while type and subtype are those of the first
    // board.
    EXPECT_EQ(channels, 24);
    EXPECT_EQ(boardType, 18);
    EXPECT_EQ(boardSubType, 3);
    int width = 0, height = 0;
    ASSERT_EQ(KvlGetVideoSize(&width, &height), 0);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 240);
    // The first engine has to go before the second Init, since initialising over a running engine
    // is refused.
    EXPECT_EQ(KvlUninitGlobal(), 0);

    Init({Board(1, 2, 16)}, KVL_STANDARD_PAL);
    ASSERT_EQ(KvlGetVideoSize(&width, &height), 0);
    EXPECT_EQ(height, 288);
}

TEST_F(EngineTest, InitFailuresReturnTheirCodesWithTheirMessages) {
    plat::vboard::BoardConfig broken = Board(1, 2, 4);
    broken.error = 5;
    struct Case {
        const char* name;
        std::vector<plat::vboard::BoardConfig> boards;
        int standard;
        int result;
        // The exact stderr text, one MSGBOX line per message; an empty string demands silence.
        std::string messages;
    };
    const Case cases[] = {
        {"bad standard", {Board(1, 2, 4)}, 2, KVL_ERR_VIDEO_STANDARD, ""},
        {"no board", {}, 1, KVL_ERR_INIT_BOARDS, "MSGBOX\tDVR\terror : 0xfffff906\n"},
        {"refused open", {[] { auto b = Board(1, 2, 4); b.noOpen = true; return b; }()}, 1, KVL_ERR_INIT_BOARDS,
         "MSGBOX\tDVR\terror : 0xfffff906\n"},
        {"board error", {Board(1, 2, 4), broken}, 1, KVL_ERR_INIT_BOARDS,
         "MSGBOX\tError\terror : 0x00000005\nMSGBOX\tDVR\terror : 0xfffff906\n"},
        {"types that do not mix", {Board(6, 2, 4), Board(7, 2, 4)}, 1, KVL_ERR_INIT_BOARDS,
         "MSGBOX\tDVR\terror : 0xfffff906\n"},
    };
    // Taken before the first attempt, so a thread left by any case shows up in that case's
    // comparison.
    const int threadsBefore = ThreadCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBoards(c.boards);
        testing::internal::CaptureStderr();
        EXPECT_EQ(KvlInitGlobal(c.standard, nullptr, nullptr), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int count = -1;
        EXPECT_EQ(KvlGetChannels(&count), 0);
        EXPECT_EQ(count, 0) << "nothing is left of a failed initialisation";
        EXPECT_EQ(KvlStartCapture(), KVL_ERR_INVALID_ARG);
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }
    // The boards of the failed attempts were all closed: the same devices open now.
    Init({Board(1, 2, 4)});
}

TEST_F(EngineTest, SecondInitialisationIsRefusedAndLeavesTheFirst) {
    Init({Board(1, 2, 16)});
    EXPECT_EQ(KvlInitGlobal(KVL_STANDARD_PAL, nullptr, nullptr), KVL_ERR_INIT_BOARDS);
    int count = 0;
    EXPECT_EQ(KvlGetChannels(&count), 0);
    EXPECT_EQ(count, 16);
}

TEST_F(EngineTest, UninitJoinsEveryThreadEvenWhenTheCallerSkippedTheStops) {
    const int threadsBefore = ThreadCount();
    Init({Board(1, 2, 16)});
    ASSERT_EQ(KvlStartCapture(), 0);
    for (int c = 0; c < channels; ++c) {
        ASSERT_EQ(KvlEnableChannel(c, 1), 0);
        // Even channels open with 0 and odd ones with 1, so the release has to cope with both
        // kinds at once.
        ASSERT_EQ(KvlOpenChannel(c, c % 2), 0);
    }
    ASSERT_EQ(KvlStartDiskCheck(), 0);
    // With 16 channels open, more than 16 additional threads must be running; otherwise the equal
    // count after release would prove little.
    EXPECT_GT(ThreadCount(), threadsBefore + 16);
    // No channel closed, capture and disk check left running.
    EXPECT_EQ(KvlUninitGlobal(), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(EngineTest, BoardIdentityComesFromEachBoard) {
    plat::vboard::BoardConfig second = Board(1, 2, 4);
    second.hasIdentity = true;
    // Fills 15 bytes from 0xA0 up to 0xA0 + 14 = 0xAE, the values checked at bytes 0 and 14 below.
    for (int i = 0; i < 15; ++i) second.identity[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
    Init({Board(1, 2, 4), second});
    BoardIdentity identity{};
    // Board 0 has no identity set, so it reports the virtual board's default.
    ASSERT_EQ(KvlDDnsGetChipDna(&identity, 0), 0);
    EXPECT_EQ(identity.part1, 0x01020304);
    EXPECT_EQ(identity.part2, 0);
    ASSERT_EQ(KvlDDnsGetChipDna(&identity, 1), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&identity);
    EXPECT_EQ(bytes[0], 0xA0);
    EXPECT_EQ(bytes[14], 0xAE);
    // Two boards make 0 and 1 the valid indexes; 2 is the first one past the end.
    EXPECT_EQ(KvlDDnsGetChipDna(&identity, 2), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(KvlDDnsGetChipDna(nullptr, 0), KVL_ERR_INVALID_ARG);
}

TEST_F(EngineTest, NoEffectExportsSucceed) {
    Init({Board(1, 2, 4)});
    EXPECT_EQ(KvlSetTextBkColor(1, 2), 0);
    EXPECT_EQ(KvlEnableTvOutChannel(1, 1), 0);
    EXPECT_EQ(KvlSetTvOutInterval(5), 0);
    EXPECT_EQ(KvlStartTvOut(), 0);
    EXPECT_EQ(KvlStopTvOut(), 0);
    EXPECT_EQ(KvlManualClearDisk(1), 0);
}

}  // namespace
