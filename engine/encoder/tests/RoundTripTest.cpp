// Encodes a moving scene at every quality index with the stream encoder and decodes it with
// the viewer's decoder: the decoder shows exactly the encoder's reconstruction, and the
// pictures stay within a measured distance of the source.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/PictureHeader.h"
#include "codec/XvidPrimitives.h"
#include "decoder/PictureDecoder.h"
#include "encoder/StreamEncoder.h"
#include "testkit/PictureCompare.h"
#include "testkit/SyntheticScene.h"

using namespace encoder;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kPicturesPerQuality = 100;
constexpr int kPicturesPerSecond = 25;

class PlainC : public ::testing::Environment {
public:
    void SetUp() override { codec::InitCodecPrimitives(codec::CpuMode::PlainC); }
};
const auto* const plainC = ::testing::AddGlobalTestEnvironment(new PlainC);

SYSTEMTIME FrameTime(int n) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 17;
    t.wHour = 12;
    t.wMinute = n / kPicturesPerSecond / 60;
    t.wSecond = static_cast<uint16_t>(n / kPicturesPerSecond % 60);
    t.wMilliseconds = static_cast<uint16_t>(n % kPicturesPerSecond * 40);
    return t;
}

struct QualityFigures {
    double intraPsnr = 99;  // worst luma PSNR of intra pictures
    double interPsnr = 99;  // worst luma PSNR of inter pictures
    double meanBytes = 0;
    int minQuantiser = 99;
    int maxQuantiser = 0;
};

// Codes kPicturesPerQuality pictures, a key picture at each new second, and checks each
// decoded picture against the encoder's reconstruction bit for bit.
QualityFigures RunQuality(int qualityIndex, int firstPicture) {
    QualityFigures figures;
    testkit::SyntheticScene scene(kWidth, kHeight);
    StreamEncoder stream(1, kWidth, kHeight, kPicturesPerSecond);
    EXPECT_TRUE(stream.Valid());
    stream.Rate().SetQuality(qualityIndex);
    auto decoder = decoder::PictureDecoder::Create(kWidth, kHeight);
    EXPECT_TRUE(decoder);
    std::vector<uint8_t> reconstruction(codec::I420Size(kWidth, kHeight));
    double totalBytes = 0;
    for (int i = 0; i < kPicturesPerQuality; ++i) {
        const int n = firstPicture + i;
        const auto source = scene.Render(n);
        std::memcpy(stream.InputBuffer(), source.data(), source.size());
        const bool key = i % kPicturesPerSecond == 0;
        const size_t length = stream.EncodeFrame(FrameTime(n), key, false, nullptr, MotionParams{});
        EXPECT_GT(length, 24u);
        EXPECT_EQ(length % 4, 0u);
        EXPECT_EQ(codec::ReadPictureLength(stream.Bitstream()), length);
        totalBytes += static_cast<double>(length);
        const int q = stream.Encoder()->LastStats().quantiser;
        figures.minQuantiser = std::min(figures.minQuantiser, q);
        figures.maxQuantiser = std::max(figures.maxQuantiser, q);

        int type = 0;
        SYSTEMTIME time{};
        EXPECT_EQ(decoder->Decode(stream.Bitstream(), length, type, time), static_cast<int64_t>(length));
        EXPECT_EQ(type, key ? decoder::kPictureTypeIntra : decoder::kPictureTypeInter);
        EXPECT_EQ(time.wSecond, FrameTime(n).wSecond);
        EXPECT_EQ(time.wMilliseconds, FrameTime(n).wMilliseconds);
        EXPECT_FALSE(decoder->LastPictureDamaged());

        stream.Encoder()->Reconstruction().CopyToI420(reconstruction.data(), kWidth, kHeight);
        EXPECT_EQ(0, std::memcmp(reconstruction.data(), decoder->Output(), reconstruction.size()))
            << "quality " << qualityIndex << " picture " << i;
        const double psnr = testkit::LumaPsnr(source.data(), decoder->Output(), kWidth, kHeight);
        double& worst = key ? figures.intraPsnr : figures.interPsnr;
        worst = std::min(worst, psnr);
    }
    figures.meanBytes = totalBytes / kPicturesPerQuality;
    return figures;
}

}  // namespace

TEST(CodecRoundTrip, EveryQualityDecodesToTheEncodersPicturesWithinMeasuredPsnr) {
    // Worst luma PSNR (dB) measured on this scene, intra and inter, with a margin of about 1 dB.
    struct Bound {
        double intra;
        double inter;
    };
    const Bound bounds[11] = {{},           {39.5, 39.5}, {37.5, 37.0}, {35.5, 35.5}, {34.5, 34.3}, {33.5, 33.5},
                              {33.0, 32.8}, {34.5, 34.4}, {33.0, 32.8}, {31.8, 31.6}, {31.0, 30.7}};
    std::vector<QualityFigures> results;
    for (int quality = 1; quality <= 10; ++quality) {
        const QualityFigures f = RunQuality(quality, quality * 37);
        results.push_back(f);
        std::printf("quality %2d: quantiser %2d..%2d, %7.0f bytes per picture, worst PSNR intra %.2f dB, inter %.2f dB\n",
                    quality, f.minQuantiser, f.maxQuantiser, f.meanBytes, f.intraPsnr, f.interPsnr);
        EXPECT_GE(f.intraPsnr, bounds[quality].intra) << quality;
        EXPECT_GE(f.interPsnr, bounds[quality].inter) << quality;
        EXPECT_GE(f.minQuantiser, QualityLowestQuantiser(quality));
        EXPECT_LE(f.maxQuantiser, QualityHighestQuantiser(quality));
    }
    // Coarser quantiser ranges give fewer bytes (index 7 shares index 4's range, 8 index 6's).
    for (int quality : {1, 2, 3, 4, 5, 8, 9}) {
        EXPECT_GT(results[quality - 1].meanBytes, results[quality].meanBytes) << quality;
    }
    EXPECT_GT(results[7 - 1].meanBytes, results[5 - 1].meanBytes);
}
