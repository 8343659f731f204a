/*
 * Checks the 24-bit bitmap code from single pixels up to whole snapshot files. The first tests
 * call the conversion, allocation and save functions directly on tiny pictures. The fixture tests
 * then bind a decoding channel, feed it coded pictures as stream packets, save its picture to a
 * temporary folder and read the file back byte by byte. The expected pixels come from a separate
 * decoder run over the same coded pictures, so channel and file must agree with it exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "channels/ChannelTable.h"
#include "channels/Dib.h"
#include "channels/LocalFiles.h"
#include "channels_testkit/CodedPictures.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

// The top byte is widened to unsigned before its shift, since a byte of 128 or more would
// otherwise reach the sign bit of an int. Bytes 54, 0, 0, 0 give 54. The caller makes sure that at
// + 3 is inside the buffer.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Dib, PictureToDib24KnownColoursAndRowOrder) {
    const int w = 4, h = 2;
    // Grey everywhere, but the top row's luma black.
    std::vector<uint8_t> picture(w * h * 3 / 2, 128);
    // The luma plane comes first, one byte per pixel from the top row down, so indexes 0 to 3 are
    // the top row. The two chroma planes follow and stay at 128, which is no colour.
    for (int x = 0; x < w; ++x) picture[x] = 0;
    std::vector<uint8_t> out(w * h * 3);
    PictureToDib24(out.data(), picture.data(), w, h);
    // Bottom-up: the first row written is the picture's bottom (grey) row.
    for (int i = 0; i < w * 3; ++i) EXPECT_EQ(out[i], 130) << i;
    for (int i = w * 3; i < w * h * 3; ++i) EXPECT_EQ(out[i], 0) << i;
    // Full chroma: blue and red bytes saturate, green vanishes.
    std::vector<uint8_t> saturated(w * h * 3 / 2, 255);
    // Only the 8 luma bytes go back to 128; the 4 chroma bytes after them keep 255.
    for (int i = 0; i < w * h; ++i) saturated[i] = 128;
    PictureToDib24(out.data(), saturated.data(), w, h);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
}

// Rows are padded to 4 bytes: 3 pixels take 9 bytes at 24 bits, stored as 12, and 1, 2 or 3 bytes
// at the lower depths, stored as 4. The palette has 4 bytes per colour, so 4 bits need 16 * 4 =
// 64. A request for 16 bits becomes 24, while 32 falls back to 4.
TEST(Dib, CreateDibRoundsBitCountsAndSizesRows) {
    struct Case {
        int bits, rounded;
        size_t size;
    } cases[] = {{1, 1, 40 + 8 + 4 * 3}, {3, 4, 40 + 64 + 4 * 3}, {8, 8, 40 + 1024 + 4 * 3}, {16, 24, 40 + 12 * 3},
                 {32, 4, 40 + 64 + 4 * 3}};
    for (const Case& c : cases) {
        Dib dib = CreateDib(3, 3, c.bits);
        // Offset 14 of the info header holds the bit count; its low byte is enough for these
        // values.
        EXPECT_EQ(dib[14], c.rounded) << c.bits;
        EXPECT_EQ(dib.size(), c.size) << c.bits;
        EXPECT_EQ(FindDibBits(dib), dib.data() + 40 + PaletteSize(dib.data()));
    }
}

TEST(Dib, SaveRefusesWhatIsNoInfoHeaderAndUnwritablePaths) {
    Dib empty;
    EXPECT_NE(SaveDib("/tmp/kvl-never.bmp", empty), 0);
    Dib dib = CreateDib(2, 2, 24);
    EXPECT_NE(SaveDib("/nonexistent-folder/x.bmp", dib), 0);
    // The header begins with its own size, so 12 in place of 40 makes it another kind of header.
    dib[0] = 12;
    EXPECT_NE(SaveDib("/tmp/kvl-never.bmp", dib), 0);
    EXPECT_FALSE(fs::exists("/tmp/kvl-never.bmp"));
}

class SnapshotFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folders.
        folder_ = fs::temp_directory_path() / ("kvl-snap-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(SnapshotFileTest, BmpOfTheRightSizeHoldsTheDecodedPicture) {
    for (int height : {kPalHeight, kNtscHeight}) {
        CDecodeChannel channel(0, kPictureWidth, height);
        ASSERT_TRUE(channel.Bind(0, 4, kModeLive, nullptr));
        const auto pictures = testing::CodeScene(kPictureWidth, height, 2);
        for (const auto& p : pictures) {
            const auto packet = testing::StreamPacket(4, STREAM_LIVE, p);
            channel.PushPacket(packet.data(), packet.data() + kStreamHeadSize, static_cast<int32_t>(p.size()));
            // Each picture is decoded before the next is pushed, because an inter picture builds
            // on the one before it.
            channel.DecodeRound();
        }
        // A folder per standard: both pictures carry the same name.
        const fs::path folder = folder_ / std::to_string(height);
        fs::create_directories(folder);
        std::string path;
        ASSERT_EQ(SaveSnapshotFile(channel, folder.string(), &path), SnapshotResult::Saved);
        // Station channel 4 is named Cam05, counted from one, and the time is that of the last of
        // the three pictures, second 02.
        EXPECT_EQ(fs::path(path).filename(), "Cam05--2021-07-08-10-20-02.bmp");
        const auto bytes = ReadFile(path);
        const size_t image = static_cast<size_t>(kPictureWidth) * 3 * height;
        // 54 is the 14-byte file header plus the 40-byte info header. The image size has no term
        // for padding, so it relies on width * 3 being a multiple of 4.
        ASSERT_EQ(bytes.size(), 54 + image);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(Le32(bytes, 2), 54 + image);
        EXPECT_EQ(Le32(bytes, 10), 54u);
        EXPECT_EQ(Le32(bytes, 14), 40u);
        EXPECT_EQ(Le32(bytes, 18), static_cast<uint32_t>(kPictureWidth));
        // A positive height marks the rows as bottom-up, the order PictureToDib24 writes.
        EXPECT_EQ(Le32(bytes, 22), static_cast<uint32_t>(height));
        EXPECT_EQ(bytes[28], 24);
        EXPECT_EQ(Le32(bytes, 34), image);
        std::vector<uint8_t> expected(image);
        // The coding loses detail, so the reference is a decoded picture and not the rendered
        // scene.
        const auto decoded = testing::DecodeAll(kPictureWidth, height, pictures);
        PictureToDib24(expected.data(), decoded.data(), kPictureWidth, height);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 54)) << height;
    }
}

TEST_F(SnapshotFileTest, CellWithoutPictureSavesBlackWithZeroTimeAndMissingFolderWritesNothing) {
    CDecodeChannel channel(0, kPictureWidth, kPalHeight);
    ASSERT_TRUE(channel.Bind(0, 2, kModeLive, nullptr));
    std::string path;
    ASSERT_EQ(SaveSnapshotFile(channel, folder_.string(), &path), SnapshotResult::Saved);
    EXPECT_EQ(fs::path(path).filename(), "Cam03--0000-00-00-00-00-00.bmp");
    const auto bytes = ReadFile(path);
    EXPECT_TRUE(std::all_of(bytes.begin() + 54, bytes.end(), [](uint8_t b) { return b == 0; }));
    // The save does not create a missing folder; it reports it with a result of its own.
    EXPECT_EQ(SaveSnapshotFile(channel, (folder_ / "gone").string(), &path), SnapshotResult::NoFolder);
}

}  // namespace
}  // namespace kvl
