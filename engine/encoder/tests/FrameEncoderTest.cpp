/*
 * Checks the encoder by coding small synthetic pictures and looking at the header bytes, the
 * encoder's statistics and what our decoder makes of the result. Most tests drive FrameEncoder
 * directly, one goes through CodecCall, and the StreamEncoder tests add rate control and motion
 * detection. An encoder carries its reference picture, rounding and range code from one picture to
 * the next, so the order of the coding calls within a test matters, and each test starts with
 * encoders of its own. Where a decoder follows a sequence, it must be given each picture in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/BitReader.h"
#include "codec/PictureHeader.h"
#include "decoder/PictureDecoder.h"
#include "encoder/FrameEncoder.h"
#include "encoder/NoVideoStore.h"
#include "encoder/StreamEncoder.h"
#include "testkit/PictureCompare.h"
#include "testkit/SyntheticScene.h"

using namespace encoder;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

// An encoder with its scene and output buffer. The buffer has 64 bytes more than the largest
// capacity passed, filled with 0xEE so that a write past the end shows.
struct Coder {
    std::unique_ptr<FrameEncoder> encoder = FrameEncoder::Create(kWidth, kHeight, 7);
    testkit::SyntheticScene scene{kWidth, kHeight};
    std::vector<uint8_t> out = std::vector<uint8_t>(524288 + 64, 0xEE);

    size_t Code(int picture, bool inter, int quantiser = 4, size_t capacity = 524288) {
        // The input buffer is asked for anew at each picture, as the encoder may offer a different
        // one after coding.
        scene.Render(picture, encoder->InputBuffer());
        EncodeParams p;
        p.width = kWidth;
        p.height = kHeight;
        p.inter = inter;
        p.quantiser = quantiser;
        p.output = out.data();
        p.outputCapacity = capacity;
        p.frameTime.wYear = 2009;
        p.frameTime.wMonth = 3;
        p.frameTime.wDay = 14;
        p.frameTime.wHour = 10;
        p.frameTime.wMinute = 15;
        p.frameTime.wSecond = 30;
        p.frameTime.wMilliseconds = 500;
        const size_t length = encoder->Encode(p);
        EXPECT_EQ(p.nextInput, encoder->InputBuffer());
        return length;
    }
    // Parses the header of the picture coded last; the next Code call overwrites the bytes it
    // reads.
    codec::PictureHeader Header(size_t length) const {
        codec::BitReader r(out.data(), length);
        codec::PictureHeader h;
        EXPECT_TRUE(codec::ReadPictureHeader(r, h));
        return h;
    }
};

}  // namespace

TEST(FrameEncoder, IntraPictureHeaderBytes) {
    Coder c;
    const size_t length = c.Code(0, false, 5);
    ASSERT_GT(length, 24u);
    // Coded pictures end on a four-byte boundary.
    EXPECT_EQ(length % 4, 0u);
    const uint8_t start[] = {0x00, 0x00, 0x01, 0xC1};
    EXPECT_EQ(0, std::memcmp(c.out.data(), start, 4));
    EXPECT_EQ(codec::ReadPictureLength(c.out.data()), length);
    // The year is stored less 2000, and the 500 milliseconds appear high byte first as 0x01F4.
    // Quantiser 5 is 00101 in five bits: the upper four, value 2, end this run at byte 23, and the
    // last bit, 1, leads byte 24.
    const uint8_t time[] = {9, 3, 14, 10, 15, 30, 0x01, 0xF4, 0, 0, 0, 0, 0x16, 0x04, 0x80, 5 >> 1};
    EXPECT_EQ(0, std::memcmp(c.out.data() + 8, time, sizeof time));
    EXPECT_EQ(c.out[24] >> 6, 0b10);  // quantiser's low bit, notCoded 0
    // These are the values left for the next picture: the range code it will search with, and the
    // rounding it will flip before use.
    EXPECT_EQ(c.encoder->Fcode(), 2);
    EXPECT_EQ(c.encoder->RoundingType(), 1);
}

TEST(FrameEncoder, RoundingAlternatesAndFcodeStaysInRange) {
    Coder c;
    c.Code(0, false);
    std::vector<int> roundings;
    for (int n = 1; n <= 8; ++n) {
        // The first inter picture after an intra picture searches with range code 2.
        if (n == 1) {
            // Read before coding, Fcode() is the range the coming search will use;
            // LastStats().fcode afterwards is the one written in the header.
            EXPECT_EQ(c.encoder->Fcode(), 2);
        }
        const size_t length = c.Code(n * 9, true);  // fast motion: nine pictures of the scene each
        const codec::PictureHeader h = c.Header(length);
        EXPECT_EQ(h.codingType, codec::kPictureInter);
        roundings.push_back(h.rounding);
        EXPECT_GE(h.fcode, 1);
        EXPECT_LE(h.fcode, 7);
        EXPECT_EQ(h.fcode, c.encoder->LastStats().fcode);
        EXPECT_GE(c.encoder->Fcode(), 1);
        // The range kept for the next search stops at 6, while a written code may reach 7.
        EXPECT_LE(c.encoder->Fcode(), 6);
    }
    // The intra picture left rounding at 1, so the first inter picture flips it to 0 and the rest
    // alternate.
    EXPECT_EQ(roundings, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    // A second intra picture must bring back the starting state: range code 2, and rounding 0 in
    // the inter picture after it.
    c.Code(100, false);
    EXPECT_EQ(c.encoder->Fcode(), 2);
    EXPECT_EQ(c.Header(c.Code(101, true)).rounding, 0);
}

TEST(FrameEncoder, WrittenFcodeIsTheSmallestThatHoldsTheVectors) {
    Coder c;
    c.Code(0, false);
    // The same scene position is coded twice, so the only difference left is the intra picture's
    // coding error.
    const size_t still = c.Code(0, true);  // nothing moved: zero vectors
    EXPECT_EQ(c.Header(still).fcode, 1);
    // The picture has 22 x 18 = 396 macroblocks, of which at most 4 may be coded to mend that
    // error.
    EXPECT_GE(c.encoder->LastStats().skippedMacroblocks, 22 * 18 - 4);
}

TEST(FrameEncoder, InterRequestBeforeTheFirstIntraPictureCodesAnIntraPicture) {
    Coder c;
    // An inter picture needs a reference, and a new encoder has none, so the request is
    // overridden.
    const size_t length = c.Code(3, true);
    EXPECT_EQ(c.Header(length).codingType, codec::kPictureIntra);
    auto d = decoder::PictureDecoder::Create(kWidth, kHeight);
    int type = 0;
    SYSTEMTIME t{};
    d->Decode(c.out.data(), length, type, t);
    EXPECT_EQ(type, decoder::kPictureTypeIntra);
    // With the intra picture as reference, the next inter request is honoured.
    EXPECT_EQ(c.Header(c.Code(4, true)).codingType, codec::kPictureInter);
}

TEST(FrameEncoder, NeverWritesPastASmallOutputAndStillDecodes) {
    // Quantiser 1 on a detailed picture needs far more than 6,000 bytes: the encoder codes it
    // more coarsely instead of overflowing.
    for (size_t capacity : {6000u, 1200u, 24u}) {
        Coder c;
        std::fill(c.out.begin(), c.out.end(), 0xEE);
        const size_t length = c.Code(0, false, 1, capacity);
        ASSERT_GT(length, 0u);
        EXPECT_LE(length, capacity);
        // The capacity passed is smaller than the real buffer, so the 64 bytes after it can be
        // inspected; they must still hold the fill value.
        for (size_t i = capacity; i < capacity + 64; ++i) ASSERT_EQ(c.out[i], 0xEE) << capacity;
        auto d = decoder::PictureDecoder::Create(kWidth, kHeight);
        int type = 0;
        SYSTEMTIME t{};
        // Decoding must consume exactly the length reported, which shows that the picture was
        // finished properly and not cut off at the limit.
        EXPECT_EQ(d->Decode(c.out.data(), length, type, t), static_cast<int64_t>(length));
        EXPECT_FALSE(d->LastPictureDamaged());
        // The 24-byte case has to decode too, but its quantiser is left unchecked.
        if (capacity > 24) {
            EXPECT_GT(c.encoder->LastStats().quantiser, 1);
        }
    }
    Coder tiny;
    EXPECT_EQ(tiny.Code(0, false, 4, 20), 0u);  // not even a header fits
}

// Once a still scene is coded, a still camera's sensor noise leaves its macroblocks not coded:
// the noise residual gives no levels, and the picture shown stays as it was.
TEST(FrameEncoder, SensorNoiseOnAStillSceneLeavesMacroblocksNotCoded) {
    Coder c;
    const std::vector<uint8_t> still = c.scene.Render(0);
    // A fixed seed makes the noise the same in every run; the unsigned arithmetic wraps by design
    // of the generator.
    uint32_t seed = 99;
    auto noisy = [&](bool noise) {
        std::vector<uint8_t> picture = still;
        for (auto& sample : picture) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte modulo 3, less 1, gives -1, 0 or 1, and the clamp keeps 0 and 255 from
            // wrapping round.
            sample = static_cast<uint8_t>(std::clamp(sample + (noise ? static_cast<int>((seed >> 24) % 3) - 1 : 0), 0, 255));
        }
        return picture;
    };
    auto decoder = decoder::PictureDecoder::Create(kWidth, kHeight);
    const int macroblocks = (kWidth / 16) * (kHeight / 16);
    constexpr int kSettlingPictures = 8;  // the still scene refined from the intra picture's reconstruction
    double psnr = 0;
    for (int n = 0; n < kSettlingPictures + 6; ++n) {
        // Pictures 0 to 7 are the unchanged still scene, and 8 to 13 carry fresh noise each.
        const std::vector<uint8_t> picture = noisy(n >= kSettlingPictures);
        std::memcpy(c.encoder->InputBuffer(), picture.data(), picture.size());
        EncodeParams p;
        p.width = kWidth;
        p.height = kHeight;
        // Only the first picture is intra, so nothing later refreshes the picture and hides a
        // disturbance.
        p.inter = n > 0;
        p.quantiser = 4;
        p.output = c.out.data();
        p.outputCapacity = 524288;
        const size_t length = c.encoder->Encode(p);
        ASSERT_GT(length, 0u);
        if (n >= kSettlingPictures) {
            // 95% of 396 macroblocks is 376 in whole numbers, so up to 20 may still be coded.
            EXPECT_GE(c.encoder->LastStats().skippedMacroblocks, macroblocks * 95 / 100) << "picture " << n;
        }
        int type = 0;
        SYSTEMTIME time{};
        ASSERT_GE(decoder->Decode(c.out.data(), length, type, time), 0);
        // The quality is taken at the last picture without noise, as the level the noisy ones have
        // to hold.
        if (n == kSettlingPictures - 1) {
            psnr = testkit::LumaPsnr(still.data(), decoder->Output(), kWidth, kHeight);
        }
    }
    // The noise did not disturb the picture shown.
    EXPECT_NEAR(testkit::LumaPsnr(still.data(), decoder->Output(), kWidth, kHeight), psnr, 0.2);
}

TEST(FrameEncoder, CodecCallOperations) {
    // CodecCall takes the address of the handle because creating fills it in and destroying sets
    // it back to null.
    FrameEncoder* handle = nullptr;
    CodecCreateParams create{kWidth, kHeight, 0, nullptr};
    ASSERT_EQ(CodecCall(&handle, CodecCreate, &create, nullptr), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(create.firstInput, handle->InputBuffer());
    // An unknown operation is refused with -1 and leaves the handle usable, as the encode below
    // relies on it.
    EXPECT_EQ(CodecCall(&handle, 3, &create, nullptr), -1);
    EXPECT_EQ(CodecCall(&handle, -1, &create, nullptr), -1);
    std::vector<uint8_t> out(524288);
    EncodeParams p;
    p.width = kWidth;
    p.height = kHeight;
    p.output = out.data();
    p.outputCapacity = out.size();
    const int64_t length = CodecCall(&handle, CodecEncode, &p, nullptr);
    EXPECT_GT(length, 0);
    EXPECT_EQ(length % 4, 0);
    EXPECT_EQ(CodecCall(&handle, CodecDestroy, nullptr, nullptr), 0);
    EXPECT_EQ(handle, nullptr);
    // A width of 350 is 21 macroblocks and 14 pixels over, so creation fails and the handle stays
    // null.
    CodecCreateParams bad{350, 288, 0, nullptr};
    EXPECT_EQ(CodecCall(&handle, CodecCreate, &bad, nullptr), -1);
    EXPECT_EQ(handle, nullptr);
}

TEST(StreamEncoder, QuantiserFollowsRateControlAndInvalidEncodersCodeNothing) {
    testkit::SyntheticScene scene(kWidth, kHeight);
    StreamEncoder s(2, kWidth, kHeight);
    ASSERT_TRUE(s.Valid());
    s.Rate().SetQuality(10);  // 12..13
    SYSTEMTIME t{};
    // Zero asks for no motion detection, so the empty MotionParams is enough.
    int motion = 0;
    for (int n = 0; n < 5; ++n) {
        scene.Render(n, s.InputBuffer());
        const size_t length = s.EncodeFrame(t, n == 0, false, &motion, MotionParams{});
        EXPECT_GT(length, 0u);
        const int q = s.Encoder()->LastStats().quantiser;
        // The sizes fed back may push the quantiser either way, but each pick is clamped to the
        // range of quality 10 before coding.
        EXPECT_GE(q, 12);
        EXPECT_LE(q, 13);
    }
    EXPECT_EQ(s.PicturesEncoded(), 5u);
    StreamEncoder broken(2, 100, 100);  // not whole macroblocks: no encoder
    EXPECT_FALSE(broken.Valid());
    EXPECT_EQ(broken.InputBuffer(), nullptr);
    // Without an encoder the call returns 0 before it reaches rate control or the picture count.
    EXPECT_EQ(broken.EncodeFrame(t, true, false, &motion, MotionParams{}), 0u);
}

// On a flat picture, one 8x8 block gains the finest checkerboard pattern (a lone level 1 at
// the last zigzag position, whose code is the 30-bit escape) and another a small brightness
// step (a DC level 1): the first is left uncoded, as its bits remove little error, and the
// second is coded, as the decoder's picture shows.
TEST(FrameEncoder, LoneHighFrequencyLevelsAreLeftUncodedButABrightnessStepIsCoded) {
    auto encoder = FrameEncoder::Create(kWidth, kHeight, 7);
    ASSERT_TRUE(encoder);
    auto decoder = decoder::PictureDecoder::Create(kWidth, kHeight);
    std::vector<uint8_t> out(524288);
    const size_t lumaSize = static_cast<size_t>(kWidth) * kHeight;
    // All three planes hold 128, so the chroma stays flat throughout and the luma changes below
    // are the whole difference.
    std::vector<uint8_t> flat(lumaSize * 3 / 2, 128);
    // Codes a picture and decodes it at once, so that the decoder's reference keeps in step with
    // the encoder's.
    auto code = [&](const std::vector<uint8_t>& picture, bool inter) {
        std::memcpy(encoder->InputBuffer(), picture.data(), picture.size());
        EncodeParams p;
        p.width = kWidth;
        p.height = kHeight;
        p.inter = inter;
        p.quantiser = 6;
        p.output = out.data();
        p.outputCapacity = out.size();
        const size_t length = encoder->Encode(p);
        int type = 0;
        SYSTEMTIME time{};
        EXPECT_GE(decoder->Decode(out.data(), length, type, time), 0);
    };
    code(flat, false);
    code(flat, true);

    std::vector<uint8_t> changed = flat;
    // Macroblock (2, 2), first block: +-5 alternating in both directions, coefficient about 20.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Where x + y is even the sample is 133, otherwise 123; the block's mean stays at 128,
            // so no brightness change comes with the pattern.
            changed[static_cast<size_t>(32 + y) * kWidth + 32 + x] = static_cast<uint8_t>(((x + y) & 1) ? 123 : 133);
        }
    }
    // Macroblock (8, 5), first block: 3 brighter, DC coefficient 24.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            changed[static_cast<size_t>(80 + y) * kWidth + 128 + x] = 131;
        }
    }
    code(changed, true);
    const uint8_t* shown = decoder->Output();
    // The source has 133 at row 32 and 123 at row 33 in this column, so 128 at both shows that
    // neither sign of the pattern was coded.
    EXPECT_EQ(shown[static_cast<size_t>(32) * kWidth + 32], 128);
    EXPECT_EQ(shown[static_cast<size_t>(33) * kWidth + 32], 128);
    // Row 83, column 131 lies three samples inside the brightened block that starts at row 80,
    // column 128.
    EXPECT_GT(shown[static_cast<size_t>(83) * kWidth + 131], 128);
    // The count confirms it from the encoder's side: the brightened macroblock is the one coded,
    // and the checkerboard one is not.
    EXPECT_EQ(encoder->LastStats().interMacroblocks, 1);
}

// A caller may hand the picture in the input buffer, in planes laid out as the encoder's own
// pictures (coded where they lie, with motion detection reading them too), or in planes of any
// other layout (copied first): the coded bytes are the same.
TEST(StreamEncoder, APictureCodedInPlaceOrFromAnyLayoutGivesTheSameBytes) {
    enum class Way { InputBuffer, EdgedPlanes, PlainPlanes };
    testkit::SyntheticScene scene(kWidth, kHeight);
    // One non-zero entry for each macroblock, so detection looks at the whole picture.
    std::vector<int32_t> mask(static_cast<size_t>(kWidth / 16) * (kHeight / 16), 1);
    // Runs the same six pictures through a new encoder and returns the joined bitstreams and the
    // motion results, so that the ways differ in nothing but how the picture is handed over.
    auto code = [&](Way way) {
        StreamEncoder s(3, kWidth, kHeight);
        EXPECT_TRUE(s.Valid());
        codec::EdgedPicture edged;
        EXPECT_TRUE(edged.Allocate(kWidth, kHeight));
        std::vector<uint8_t> plain(codec::I420Size(kWidth, kHeight));
        std::vector<uint8_t> bytes;
        std::vector<int> motions;
        for (int n = 0; n < 6; ++n) {
            MotionParams params;
            params.mask = mask.data();
            params.threshold = 20;
            params.refresh = n % 3 == 0;
            // Set again for each picture, because EncodeFrame overwrites the request with its
            // result.
            int motion = 1;
            size_t length = 0;
            // The header stores this time, so it must be the same in each way for the bytes to
            // match. The third field is the day of the week, which puts 14 in the day.
            const SYSTEMTIME t{2009, 3, 0, 14, 10, 15, static_cast<uint16_t>(n), 0};
            const bool key = n % 3 == 0;
            if (way == Way::InputBuffer) {
                scene.Render(n, s.InputBuffer());
                length = s.EncodeFrame(t, key, false, &motion, params);
            } else if (way == Way::EdgedPlanes) {
                scene.Render(n, plain.data());
                edged.CopyFromI420(plain.data(), kWidth, kHeight);
                length = s.EncodeFrame(t, key, false, &motion, params,
                                       SourcePlanes{edged.Y(), edged.U(), edged.V(), edged.LumaStride(),
                                                    edged.ChromaStride()});
            } else {
                scene.Render(n, plain.data());
                // The planes follow one another without gaps: U starts at 101,376 and V another
                // 25,344 bytes on, both with half the luma stride.
                const uint8_t* u = plain.data() + kWidth * kHeight;
                length = s.EncodeFrame(t, key, false, &motion, params,
                                       SourcePlanes{plain.data(), u, u + kWidth * kHeight / 4, kWidth, kWidth / 2});
            }
            EXPECT_GT(length, 0u);
            // The bytes are copied out now, since the next picture is coded into the same buffer.
            bytes.insert(bytes.end(), s.Bitstream(), s.Bitstream() + length);
            motions.push_back(motion);
        }
        return std::make_pair(bytes, motions);
    };
    const auto reference = code(Way::InputBuffer);
    // Without any movement found, equal motion results would prove little about the ways that read
    // other planes.
    EXPECT_NE(std::count(reference.second.begin(), reference.second.end(), kMotionMovement), 0)
        << "the scene moves, so detection has something to find";
    for (const Way way : {Way::EdgedPlanes, Way::PlainPlanes}) {
        const auto other = code(way);
        // Comparing inside EXPECT_TRUE makes a failure print the way alone and not the whole
        // bitstreams.
        EXPECT_TRUE(other.first == reference.first) << "way " << static_cast<int>(way);
        EXPECT_EQ(other.second, reference.second) << "way " << static_cast<int>(way);
    }
}
