/*
 * Drives virtual capture boards from the engine's side: a test configures boards, opens them by
 * enumerated path, sends command words through DeviceIoControl and reads pictures and sound
 * straight from shared memory. The open reply tells where each channel's area lies, so a board
 * must be started before its areas are read. A set ready bit in a status word announces a buffer,
 * which the test copies out and then releases by clearing the word. Captured pictures are unpacked
 * here and compared byte for byte with the picture the driver says it drew for the same frame
 * number.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "plat/dev/Device.h"
#include "plat/testing/WaitFor.h"
#include "plat/vboard/BoardInterface.h"
#include "plat/vboard/VirtualBoard.h"

namespace {

using namespace plat;
using namespace plat::vboard;

// Goes into word 1 of the open request and into ExpectedPicture, so the captured and the expected
// picture use one standard.
constexpr int kPal = 1;
constexpr int kW = 352;
constexpr int kH = 288;

BoardConfig Board(int type, int sub, int channels) {
    BoardConfig b;
    b.type = type;
    b.subType = sub;
    b.channels = channels;
    return b;
}

// The process id in the name keeps test processes that run at the same time off each other's
// files.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/vboard-" + std::to_string(getpid()) + "-" + name;
}

// An opened board as the engine sees it.
class OpenBoard {
public:
    explicit OpenBoard(const std::string& path) : handle_(dev::OpenDevice(path)) {}
    ~OpenBoard() {
        if (handle_) {
            // Capture goes off before the close. The trace test counts these two commands as its
            // last two lines.
            Send({kCmdCapture, 0});
            Send({kCmdClose});
            dev::CloseDevice(handle_);
        }
    }
    bool Ok() const { return handle_ != dev::kInvalidDevice; }
    const std::vector<uint32_t>& Last() const { return last_; }

    // The request is moved into last_ and the driver works on that buffer, so a reply overwrites
    // the request in place and Last() reads it. The size is passed in bytes, 4 for each word.
    bool Send(std::vector<uint32_t> words) {
        last_ = std::move(words);
        return dev::DeviceIoControl(handle_, kIoctlCaptureBoard, last_.data(), static_cast<uint32_t>(last_.size() * 4));
    }
    // Sends 40 words: command, standard and 38 zeros that leave room for the reply. A board that
    // reports an error still answers the call with success, so callers must look at the error word
    // too.
    std::vector<uint32_t> OpenReply(int standard) {
        std::vector<uint32_t> words(40, 0);
        words[0] = kCmdOpen;
        words[1] = static_cast<uint32_t>(standard);
        EXPECT_TRUE(Send(words));
        return last_;
    }
    // Needs Start() first: open_ is filled there and not by OpenReply(), and until then it is
    // empty and must not be indexed. The channel must be below the channel count of the reply.
    uint8_t* Area(int channel) {
        return dev::DeviceSharedBase(handle_) + open_[kOpenFirstAreaWord + channel];
    }
    void Start() {
        open_ = OpenReply(kPal);
        ASSERT_EQ(open_[kOpenErrorWord], 0u);
        ASSERT_TRUE(Send({kCmdCapture, 1}));
    }
    // Polls until the status word of the area offset has bit 2 set; returns the word.
    uint32_t WaitReady(uint8_t* area, uint32_t offset) {
        // Returns the whole word, not just the ready bit: callers take the buffer number from its
        // low bits and later clear the word only if it still holds this value. After 2000 polls
        // without a publication the test is marked failed and 0 comes back.
        for (int i = 0; i < 2000; ++i) {
            const uint32_t status = LoadWord(WordAt(area, offset));
            if (status & kStatusReady) return status;
            Send({kCmdPoll});
        }
        ADD_FAILURE() << "nothing was published";
        return 0;
    }

private:
    dev::DeviceHandle handle_;
    std::vector<uint32_t> last_;
    std::vector<uint32_t> open_;
};

// Unpackers written from the documented layouts, independently of the driver's packers.
std::vector<uint8_t> UnpackFourOneOne(const uint8_t* packed) {
    // I420 planes one after another: 352 x 288 = 101376 bytes of luma, then 25344 each of U and V.
    std::vector<uint8_t> p(kW * kH * 3 / 2);
    uint8_t* u = p.data() + kW * kH;
    uint8_t* v = u + kW * kH / 4;
    for (int k = 0; k < kH / 2; ++k)
        for (int g = 0; g < kW / 4; ++g) {
            // Six bytes carry four pixels: luma at 0, 2, 4 and 5, U at 1, V at 3. A packed row is
            // 528 bytes, so the pair k = 1, group g = 2 starts at 2 * 528 + 12 = 1068.
            const uint8_t* a = packed + (2 * k) * (3 * kW / 2) + 6 * g;
            const uint8_t* b = a + 3 * kW / 2;
            const uint8_t ya[4] = {a[0], a[2], a[4], a[5]}, yb[4] = {b[0], b[2], b[4], b[5]};
            for (int i = 0; i < 4; ++i) {
                p[(2 * k) * kW + 4 * g + i] = ya[i];
                p[(2 * k + 1) * kW + 4 * g + i] = yb[i];
            }
            // One packed chroma sample covers four pixels, hence two I420 columns, and the two
            // rows are averaged into one. The card keeps chroma equal over such a block, so
            // nothing is lost: (239 + 239) >> 1 is 239 again.
            u[k * kW / 2 + 2 * g] = u[k * kW / 2 + 2 * g + 1] = static_cast<uint8_t>((a[1] + b[1]) >> 1);
            v[k * kW / 2 + 2 * g] = v[k * kW / 2 + 2 * g + 1] = static_cast<uint8_t>((a[3] + b[3]) >> 1);
        }
    return p;
}

// Two picture lines share 1056 bytes. The first 704 hold the upper line with luma at even bytes, U
// at 4i + 1 and V at 4i + 3; the last 352 hold only the luma of the lower line, so its pixel 3 is
// byte 707.
std::vector<uint8_t> UnpackLinePairs(const uint8_t* packed) {
    std::vector<uint8_t> p(kW * kH * 3 / 2);
    uint8_t* u = p.data() + kW * kH;
    uint8_t* v = u + kW * kH / 4;
    for (int k = 0; k < kH / 2; ++k) {
        const uint8_t* line = packed + k * 3 * kW;
        // Rows 0-1 and 286-287 are not read from the buffer but set to luma 0 and chroma 128, as
        // the engine does for this layout. Without this the comparison with ExpectedPicture would
        // fail at the edges.
        const bool border = k == 0 || k == kH / 2 - 1;
        for (int x = 0; x < kW; ++x) {
            p[(2 * k) * kW + x] = border ? 0 : line[2 * x];
            p[(2 * k + 1) * kW + x] = border ? 0 : line[2 * kW + x];
        }
        for (int i = 0; i < kW / 2; ++i) {
            u[k * kW / 2 + i] = border ? 128 : line[4 * i + 1];
            v[k * kW / 2 + i] = border ? 128 : line[4 * i + 3];
        }
    }
    return p;
}

class VirtualBoardTest : public ::testing::Test {
protected:
    // Configures first and enumerates afterwards, so that paths_[i] belongs to boards[i].
    // Configure refuses while a board is open, so an OpenBoard must be gone before the next
    // Install.
    void Install(std::vector<BoardConfig> boards, std::string trace = {}, std::string control = {}) {
        DriverConfig config;
        config.boards = std::move(boards);
        config.tracePath = std::move(trace);
        config.controlPath = std::move(control);
        ASSERT_TRUE(Configure(config));
        paths_ = dev::EnumerateDeviceInterfaces(*dev::Guid::Parse(kBoardInterfaceClass));
    }
    std::vector<std::string> paths_;
};

TEST(VboardConfig, ParsesBoardLists) {
    std::vector<BoardConfig> boards;
    ASSERT_TRUE(ParseBoards("type=1,sub=2,ch=16;type=6,sub=0,ch=8,err=0x12,noopen,audio=marker,motion=1,"
                            "pattern=flat:16:128:200,cmddelay=50,id=0102030405060708090a0b0c0d0e0f",
                            boards));
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].channels, 16);
    EXPECT_EQ(boards[1].type, 6);
    EXPECT_EQ(boards[1].error, 0x12u);
    EXPECT_TRUE(boards[1].noOpen);
    EXPECT_EQ(boards[1].audio, AudioKind::Marker);
    EXPECT_TRUE(boards[1].motion);
    EXPECT_EQ(boards[1].pattern, (Pattern{PatternKind::Flat, 16, 128, 200}));
    EXPECT_EQ(boards[1].commandDelayMs, 50);
    // The 30 hex digits make 15 bytes, so index 14 is the last one.
    EXPECT_EQ(boards[1].identity[14], 0x0F);
    // The vector still holds the two boards parsed above, so this also shows that a successful
    // parse replaces the old list.
    for (const char* none : {"", "none", "  "}) {
        ASSERT_TRUE(ParseBoards(none, boards));
        EXPECT_TRUE(boards.empty());
    }
    // Each entry breaks one rule: a value that is no number, too many channels, a short identity,
    // a flat colour with two values instead of three, an unknown key and an unknown audio kind.
    for (const char* bad : {"type=x", "ch=33", "id=12", "pattern=flat:1:2", "colour=1", "audio=loud"})
        EXPECT_FALSE(ParseBoards(bad, boards)) << bad;
}

TEST_F(VirtualBoardTest, EnumeratesEveryBoardAndOpensEachOnce) {
    BoardConfig locked = Board(1, 2, 4);
    locked.noOpen = true;
    Install({Board(1, 2, 4), locked, Board(18, 2, 4)});
    ASSERT_EQ(paths_.size(), 3u);
    OpenBoard first(paths_[0]);
    EXPECT_TRUE(first.Ok());
    // `first` is still open here and stays so to the end of the test, which is also why Configure
    // is refused below. The unnamed boards close at the end of their own statements.
    EXPECT_FALSE(OpenBoard(paths_[0]).Ok()) << "opened twice";
    EXPECT_FALSE(OpenBoard(paths_[1]).Ok()) << "noopen";
    EXPECT_TRUE(OpenBoard(paths_[2]).Ok());
    EXPECT_FALSE(Configure(DriverConfig{})) << "a new configuration while a board is open";
}

TEST_F(VirtualBoardTest, OpenReplyIdentityAndRefusedRequests) {
    BoardConfig failing = Board(6, 3, 8);
    failing.error = 0x55;
    BoardConfig named = Board(18, 0, 4);
    named.hasIdentity = true;
    // Bytes 0xA0 to 0xAE, so the check of index 14 further down expects 0xAE.
    for (int i = 0; i < 15; ++i) named.identity[i] = static_cast<uint8_t>(0xA0 + i);
    Install({Board(1, 2, 16), named, failing});

    struct Want {
        // The failing board reports no channels, yet its type and sub-type are still filled in.
        uint32_t channels, error, type, sub;
    } want[] = {{16, 0, 1, 2}, {4, 0, 18, 0}, {0, 0x55, 6, 3}};
    for (int b = 0; b < 3; ++b) {
        OpenBoard board(paths_[b]);
        const std::vector<uint32_t> reply = board.OpenReply(kPal);
        EXPECT_EQ(reply[kOpenChannelCountWord], want[b].channels);
        EXPECT_EQ(reply[kOpenErrorWord], want[b].error);
        EXPECT_EQ(reply[kOpenTypeWord], want[b].type);
        EXPECT_EQ(reply[kOpenSubTypeWord], want[b].sub);
        for (uint32_t j = 0; j < want[b].channels; ++j) EXPECT_EQ(reply[kOpenFirstAreaWord + j], j * kFrameAreaStride);

        // Five words are 20 bytes: the identity takes bytes 4 to 18, after the first word, and
        // byte 19 is zero.
        ASSERT_TRUE(board.Send({kCmdIdentity, 0, 0, 0, 0}));
        uint8_t bytes[20];
        std::memcpy(bytes, board.Last().data(), 20);
        const auto identity = BoardIdentity(b);
        EXPECT_EQ(0, std::memcmp(bytes + 4, identity.data(), 15));
        EXPECT_EQ(bytes[19], 0);
    }
    const auto defaults = BoardIdentity(0);
    EXPECT_EQ(defaults[0], 0x04);
    EXPECT_EQ(defaults[3], 0x01);
    EXPECT_EQ(defaults[4], 0x00);
    // Without a configured identity, byte 4 carries the board's index: 0 for board 0, 2 for board
    // 2.
    EXPECT_EQ(BoardIdentity(2)[4], 2);
    EXPECT_EQ(BoardIdentity(1)[14], 0xAE);

    OpenBoard board(paths_[0]);
    board.OpenReply(kPal);
    // A poll is exactly one word; the same command with 8 bytes must be refused.
    EXPECT_FALSE(board.Send({kCmdPoll, 0})) << "wrong size";
    EXPECT_FALSE(board.Send({99}));
    std::vector<uint32_t> poll{kCmdPoll};
    EXPECT_FALSE(dev::DeviceIoControl(nullptr, kIoctlCaptureBoard, poll.data(), 4));
}


// Takes the newest picture of a channel as the engine does and returns it unpacked.
std::vector<uint8_t> TakePicture(OpenBoard& board, int channel, int subType) {
    uint8_t* area = board.Area(channel);
    // The low bits of the status word name the buffer to read. The picture is unpacked before the
    // word is cleared, and if the word changed meanwhile the result is empty, which tells the
    // caller to try again.
    const uint32_t status = board.WaitReady(area, kStatusWordOffset);
    const uint8_t* packed = area + kFrameBufferOffset[status & kStatusBufferMask];
    std::vector<uint8_t> picture = subType >= 2 ? UnpackFourOneOne(packed) : UnpackLinePairs(packed);
    // A publication after the load above must survive the clear.
    if (!ClearWordIfUnchanged(WordAt(area, kStatusWordOffset), status)) picture.clear();
    return picture;
}

TEST_F(VirtualBoardTest, BothPackedLayoutsCarryTheDrawnPictureExactly) {
    // Sub-type 2 uses the layout of six-byte groups, sub-type 0 the line pairs. The board closes
    // at the end of each pass, so the next Install is accepted.
    for (int sub : {2, 0}) {
        SCOPED_TRACE("sub-type " + std::to_string(sub));
        Install({Board(1, sub, 4)});
        // Channels 0 and 1 keep the still test card, 2 gets the moving bar and 3 a flat colour.
        SetMotion(0, 2, true);
        SetPattern(0, 3, Pattern{PatternKind::Flat, 81, 239, 90});
        OpenBoard board(paths_[0]);
        board.Start();
        uint32_t previous = 0;
        for (int round = 0; round < 3; ++round) {
            for (int channel = 0; channel < 4; ++channel) {
                std::vector<uint8_t> picture;
                ASSERT_TRUE(plat::testing::WaitFor([&] { return !(picture = TakePicture(board, channel, sub)).empty(); }, plat::testing::kWaitLimit));
                uint32_t frame = 0;
                if (channel == 3) {
                    EXPECT_FALSE(ReadFrameCounter(picture.data(), kW, frame)) << "a flat picture has no strip";
                    std::vector<uint8_t> want;
                    // Frame 0 will do for any capture of this channel, since a flat picture
                    // without motion is the same in every frame.
                    ASSERT_TRUE(ExpectedPicture(0, 3, 0, kPal, want));
                    EXPECT_EQ(picture, want);
                    EXPECT_EQ(picture[kW * kH / 2], 81);
                    EXPECT_EQ(picture[kW * kH + kW * kH / 8], 239);  // mid-picture, clear of the border pairs
                    continue;
                }
                // The frame number is read out of the picture itself, so the test can redraw
                // exactly the frame it happened to catch.
                ASSERT_TRUE(ReadFrameCounter(picture.data(), kW, frame));
                std::vector<uint8_t> want;
                ASSERT_TRUE(ExpectedPicture(0, channel, frame, kPal, want));
                ASSERT_EQ(picture, want) << "channel " << channel << " frame " << frame;
                if (channel == 0) {
                    if (round > 0) {
                        EXPECT_GT(frame, previous) << "the counter advances";
                    }
                    previous = frame;
                }
            }
        }
        if (sub < 2) {
            std::vector<uint8_t> want;
            ExpectedPicture(0, 0, 0, kPal, want);
            EXPECT_EQ(want[0], 0);
            EXPECT_EQ(want[kW * kH], 128);
        }
        std::vector<uint8_t> a, b;
        ExpectedPicture(0, 2, 10, kPal, a);
        ExpectedPicture(0, 2, 11, kPal, b);
        EXPECT_NE(a, b) << "the moving bar moves";
        // Same frame and no motion on either channel, so the channel number is what tells these
        // two pictures apart.
        ExpectedPicture(0, 0, 10, kPal, a);
        ExpectedPicture(0, 1, 10, kPal, b);
        EXPECT_NE(a, b) << "each channel shows its own number";
    }
}

TEST_F(VirtualBoardTest, MarkerAudioIsInterleavedBySlot) {
    BoardConfig config = Board(6, 2, 8);
    config.audio = AudioKind::Marker;
    Install({config});
    OpenBoard board(paths_[0]);
    board.Start();
    uint8_t* area0 = board.Area(0);
    const uint32_t status = board.WaitReady(area0, kAudioStatusOffset);
    // The block number comes from the low bits of the audio status word, and the blocks lie in the
    // area of channel 0.
    const uint8_t* block = area0 + kAudioBlockOffset + (status & kStatusBufferMask) * kAudioBlockStride;
    // Samples are signed bytes, 16 slots side by side for each sample time, and slot i holds i -
    // 8: slot 3 of sample 2 is byte 35 and reads -5.
    for (uint32_t j = 0; j < kAudioSamplesPerBlock; ++j)
        for (uint32_t i = 0; i < kAudioSlots; ++i)
            ASSERT_EQ(static_cast<int8_t>(block[i + 16 * j]), static_cast<int8_t>(i - 8)) << i << "," << j;
    // The clear may fail only because a newer block has been published, in which case the word
    // must differ.
    EXPECT_TRUE(ClearWordIfUnchanged(WordAt(area0, kAudioStatusOffset), status) ||
                LoadWord(WordAt(area0, kAudioStatusOffset)) != status);
    const uint32_t next = board.WaitReady(area0, kAudioStatusOffset);
    // The block number wraps after 3: a block 3 is followed by block 0.
    EXPECT_EQ(next & 3, ((status & 3) + 1) & 3) << "blocks are used in turn";
}

TEST_F(VirtualBoardTest, TraceHasOneLinePerControlCall) {
    const std::string trace = TempPath("trace");
    std::remove(trace.c_str());
    Install({Board(1, 2, 4), Board(1, 2, 4)}, trace);
    {
        // The inner scope closes the board before the trace is read, so the commands of the
        // destructor are in it.
        OpenBoard board(paths_[1]);
        board.OpenReply(kPal);
        EXPECT_TRUE(board.Send({kCmdColor, 2, 0, 3, 77, 0, 0, 0}));
        EXPECT_TRUE(board.Send({kCmdChannelControl, 1, 3, 0}));
    }
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);  // open, colour, channel control, capture off, close
    // A line is a number, the board's index and the words in decimal. The open shows the 38 zeros
    // as sent, not the reply that overwrote them.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d+ b1 1 1( 0){38})"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d+ b1 6 2 0 3 77 0 0 0)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d+ b1 12 1 3 0)"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\d+ b1 2)"))) << lines[4];
    const auto log = CommandLog(1);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], (std::vector<uint32_t>{6, 2, 0, 3, 77, 0, 0, 0}));
    std::remove(trace.c_str());
}

TEST_F(VirtualBoardTest, ControlFileSteersSignalLossMotionAndPattern) {
    const std::string control = TempPath("control");
    // The stream is a temporary, so the file is closed and complete before it is applied. The last
    // two lines name a board that does not exist and an unknown command; neither may disturb the
    // lines before them.
    std::ofstream(control) << "loss 0 1 1\nmotion 0 0 1\npattern 0 2 flat 50 60 70\nloss 9 9 1\nnonsense\n";
    Install({Board(1, 2, 3)}, {}, control);
    ApplyControlFileNow();
    OpenBoard board(paths_[0]);
    board.Start();
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<uint8_t> picture;
        ASSERT_TRUE(plat::testing::WaitFor([&] { return !(picture = TakePicture(board, channel, 2)).empty(); }, plat::testing::kWaitLimit));
        // A channel without signal still publishes pictures; only its video word drops to 0.
        const uint32_t video = LoadWord(WordAt(board.Area(channel), kVideoWordOffset));
        EXPECT_EQ(video, channel == 1 ? 0u : 1u) << channel;
        if (channel == 2) {
            EXPECT_EQ(picture[0], 50);
        }
        if (channel == 1) {
            EXPECT_EQ(picture[kW * 100], 16) << "no-signal filler is black";
        }
    }
    std::ofstream(control) << "loss 0 1 0\n";
    ApplyControlFileNow();
    for (int i = 0; i < 3; ++i) {  // publications already under way may still carry the old state
        std::vector<uint8_t> picture;
        ASSERT_TRUE(plat::testing::WaitFor([&] { return !(picture = TakePicture(board, 1, 2)).empty(); }, plat::testing::kWaitLimit));
    }
    EXPECT_EQ(LoadWord(WordAt(board.Area(1), kVideoWordOffset)), 1u);
    std::remove(control.c_str());
}

}  // namespace
