// The macroblock layer is standard MPEG-4 simple-profile syntax: with a VOL and a VOP header
// in front of each coded picture, ffmpeg decodes the stream to our decoder's pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/XvidPrimitives.h"
#include "decoder/PictureDecoder.h"
#include "encoder/FrameEncoder.h"
#include "testkit/M4vWriter.h"
#include "testkit/PictureCompare.h"
#include "testkit/SyntheticScene.h"

using namespace encoder;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

// What one run of Code leaves for comparison: the pictures our decoder showed, and the same coded
// pictures wrapped as a standard stream.
struct Sequence {
    std::vector<std::vector<uint8_t>> decoded;  // our decoder's pictures
    testkit::M4vWriter stream{kWidth, kHeight};
};

// Codes pictures with the given quantiser, a key picture every 25, and decodes them.
Sequence Code(int pictures, int quantiser, int speedUp) {
    Sequence s;
    testkit::SyntheticScene scene(kWidth, kHeight, 5);
    auto encoder = FrameEncoder::Create(kWidth, kHeight, 3);
    auto decoder = decoder::PictureDecoder::Create(kWidth, kHeight);
    std::vector<uint8_t> out(524288);
    for (int n = 0; n < pictures; ++n) {
        // speedUp skips scene time: at 5, successive pictures show the scene at 0, 5 and 10.
        scene.Render(n * speedUp, encoder->InputBuffer());
        EncodeParams p;
        p.width = kWidth;
        p.height = kHeight;
        // A run of 60 has key pictures at 0, 25 and 50, so an error has up to 24 inter pictures in
        // which to build up.
        p.inter = n % 25 != 0;
        p.quantiser = quantiser;
        p.output = out.data();
        p.outputCapacity = out.size();
        p.frameTime.wYear = 2024;
        p.frameTime.wMonth = 1;
        p.frameTime.wDay = 1;
        const size_t length = encoder->Encode(p);
        // The end bit tells the writer where the macroblock data stops, which the length in whole
        // bytes cannot.
        s.stream.Add(out.data(), length, encoder->LastStats().macroblockEndBit);
        int type = 0;
        SYSTEMTIME time{};
        decoder->Decode(out.data(), length, type, time);
        // Both sides must stop at the same bit; a mismatch means the decoder parsed the
        // macroblocks differently from how they were written.
        EXPECT_EQ(decoder->MacroblockEndBit(), encoder->LastStats().macroblockEndBit);
        s.decoded.emplace_back(decoder->Output(), decoder->Output() + codec::I420Size(kWidth, kHeight));
    }
    return s;
}

bool HaveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

}  // namespace

TEST(FfmpegInterop, StandardDecoderReadsTheMacroblockLayer) {
    // A missing tool skips the test, so a machine without ffmpeg does not report a failure.
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // The primitives are chosen before the first encoder is created.
    codec::InitCodecPrimitives(codec::CpuMode::PlainC);
    struct Case {
        int quantiser;
        int speedUp;  // faster motion needs larger vector ranges
    } cases[] = {{2, 1}, {5, 2}, {13, 5}, {31, 1}};
    for (const Case& c : cases) {
        const int pictures = 60;
        Sequence s = Code(pictures, c.quantiser, c.speedUp);
        testkit::TempFolder folder;
        ASSERT_FALSE(folder.Path().empty());
        const std::string in = folder.File("stream.m4v");
        const std::string out = folder.File("decoded.yuv");
        const std::string log = folder.File("ffmpeg.log");
        ASSERT_TRUE(s.stream.Save(in));
        const std::string command = "ffmpeg -nostdin -v error -f m4v -i '" + in +
                                    "' -f rawvideo -pix_fmt yuv420p -y '" + out + "' 2> '" + log + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const auto errors = testkit::ReadWholeFile(log);
        // ffmpeg can exit with 0 after concealing damaged data, so its error log has to be empty
        // as well.
        EXPECT_TRUE(errors.empty()) << std::string(errors.begin(), errors.end());
        const auto yuv = testkit::ReadWholeFile(out);
        const size_t pictureSize = codec::I420Size(kWidth, kHeight);
        // A lost or extra picture would shift the pairs compared below, and a short file would be
        // read past its end; 60 pictures of 152,064 bytes are expected.
        ASSERT_EQ(yuv.size(), pictureSize * pictures);
        double worst = 99;
        for (int n = 0; n < pictures; ++n) {
            const double psnr = testkit::Psnr(yuv.data() + n * pictureSize, s.decoded[n].data(), pictureSize);
            worst = std::min(worst, psnr);
        }
        std::printf("quantiser %2d, motion x%d: ffmpeg against our decoder, worst PSNR %.2f dB\n", c.quantiser,
                    c.speedUp, worst);
        // Decoders may round the inverse transform differently, and inter pictures carry the
        // difference on, so closeness is required rather than equality.
        EXPECT_GE(worst, 45.0) << "quantiser " << c.quantiser;
    }
}
