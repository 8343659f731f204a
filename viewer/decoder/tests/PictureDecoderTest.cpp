/*
 * Runs whole coded pictures through the decoder and compares its I420 output with a known picture,
 * in full or at chosen samples. The pictures come from two places: CodeScene runs the real
 * encoder, and Build writes a header and macroblocks by hand for streams that need exact control.
 * Inter pictures predict from what the same decoder decoded before, so a test that expects a
 * certain result first feeds that decoder the reference picture. Where two decoders are compared,
 * they get equal pictures apart from the one difference under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DecoderFixtures.h"
#include "codec/BitWriter.h"
#include "codec/MacroblockCoding.h"
#include "codec/PictureHeader.h"
#include "codec/VlcTables.h"

using namespace decoder;
using fixtures::CodeScene;
using fixtures::Output;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
// 352 / 16 = 22 columns and 288 / 16 = 18 rows give 396 macroblocks. A full-size picture built by
// hand has to write this many, because those that do not arrive count as lost.
constexpr int kMbCount = 22 * 18;

// The primitives are set up before Create because a test that uses Build alone never passes
// through CodeScene, which makes the same call.
std::unique_ptr<PictureDecoder> NewDecoder() {
    codec::InitCodecPrimitives(codec::CpuMode::PlainC);
    return PictureDecoder::Create(kWidth, kHeight);
}

// A picture from a header and macroblock bits written by `body`.
template <typename Body>
std::vector<uint8_t> Build(const codec::PictureHeader& h, Body body) {
    // The writer works on this fixed 64 KiB block and does not grow it, so header and body
    // together must fit in 65536 bytes.
    std::vector<uint8_t> buf(1 << 16);
    codec::BitWriter w(buf.data(), buf.size());
    codec::WritePictureHeader(w, h);
    body(w);
    // w holds a raw pointer into buf, so the vector is cut to the finished length only once the
    // writer is done.
    buf.resize(codec::FinishPicture(w));
    return buf;
}

// Fields not set here keep the defaults of PictureHeader; tests that need another scale set it on
// the returned header.
codec::PictureHeader IntraHeader(int width = kWidth, int height = kHeight, int quantiser = 4) {
    codec::PictureHeader h;
    h.codingType = codec::kPictureIntra;
    h.width = width;
    h.height = height;
    h.quantiser = quantiser;
    return h;
}

// Copies bits [from, to) of src into w.
void CopyBits(codec::BitWriter& w, const std::vector<uint8_t>& src, size_t from, size_t to) {
    // Source and destination may stand at different bit offsets within a byte, so a byte copy
    // would not do. At most 24 bits move per step: the range 64 to 128 goes as 24, 24 and 16.
    codec::BitReader r(src.data(), src.size());
    r.Skip(static_cast<int>(from));
    while (from < to) {
        const int n = static_cast<int>(std::min<size_t>(24, to - from));
        w.Put(r.Read(n), n);
        from += static_cast<size_t>(n);
    }
}

}  // namespace

TEST(PictureDecoder, StartsBlackAndTimeCodePicturesChangeOnlyTheTime) {
    auto d = NewDecoder();
    const auto fresh = Output(*d);
    // Black in I420 is luma 0 with both chroma planes at 128; zero chroma would show as a strong
    // colour.
    EXPECT_TRUE(std::all_of(fresh.begin(), fresh.begin() + kWidth * kHeight, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(fresh.begin() + kWidth * kHeight, fresh.end(), [](uint8_t v) { return v == 128; }));

    const auto pictures = CodeScene(kWidth, kHeight, 0);
    fixtures::Decode(*d, pictures[0].bytes);
    const auto before = Output(*d);
    uint8_t timeCode[codec::kTimeCodePictureSize];
    SYSTEMTIME t{};
    t.wYear = 2009;
    t.wMonth = 3;
    t.wDay = 14;
    t.wHour = 10;
    t.wMinute = 15;
    t.wSecond = 30;
    t.wMilliseconds = 500;
    codec::WriteTimeCodePicture(timeCode, t);
    // 77 and the day of week 6 below are marks, not real results: both must survive, since a time
    // code picture sets neither the type nor the weekday.
    int type = 77;
    SYSTEMTIME out{};
    out.wDayOfWeek = 6;
    EXPECT_EQ(d->Decode(timeCode, sizeof timeCode, type, out), 24);
    EXPECT_EQ(type, 77);
    EXPECT_EQ(out.wYear, 2009);
    EXPECT_EQ(out.wSecond, 30);
    EXPECT_EQ(out.wMilliseconds, 500);
    EXPECT_EQ(out.wDayOfWeek, 6);
    EXPECT_EQ(Output(*d), before);
}

TEST(PictureDecoder, FlatGreyMacroblocksDecodeToMidGrey) {
    const auto picture = Build(IntraHeader(), [](codec::BitWriter& w) {
        // A default CodedMacroblock carries no coefficients, so the expected 128 comes from the
        // intra prediction's starting level alone, in luma and chroma alike.
        codec::CodedMacroblock flat;
        for (int i = 0; i < kMbCount; ++i) codec::WriteIntraPictureMacroblock(w, flat);
    });
    auto d = NewDecoder();
    EXPECT_EQ(fixtures::Decode(*d, picture), kPictureTypeIntra);
    const auto out = Output(*d);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 128; }));
}

TEST(PictureDecoder, OlderHeaderFormDecodesLikeTheCurrentForm) {
    const auto pictures = CodeScene(kWidth, kHeight, 0);
    const auto& current = pictures[0];
    // first word, length, time, codingType, width, height, threshold index, quantiser; no
    // reserved bits, chroma flags, scale code or notCoded.
    codec::BitReader r(current.bytes.data(), current.bytes.size());
    // The header is parsed just to learn the quantiser, which the older form must repeat for the
    // copied coefficients to scale the same way.
    codec::PictureHeader h;
    ASSERT_TRUE(codec::ReadPictureHeader(r, h));
    std::vector<uint8_t> older(current.bytes.size() + 16);
    codec::BitWriter w(older.data(), older.size());
    w.Put(0x12345678, 32);
    // The length stays 0 and nothing below fills it in, so this picture also shows that decoding
    // does not depend on that field.
    w.Put(0, 32);
    CopyBits(w, current.bytes, 64, 128);
    w.Put(0, 2);
    w.Put(kWidth, 10);
    // With this the older header ends at bit 128 + 2 + 10 + 10 + 3 + 5 = 158, which is not a byte
    // boundary. The macroblock bits therefore shift against the source and are copied with
    // CopyBits.
    w.Put(kHeight, 10);
    w.Put(0, 3);
    w.Put(static_cast<uint32_t>(h.quantiser), 5);
    // The copy stops at macroblockEndBit, before the encoder's own stuffing, because the padding
    // depends on the new bit position and is written afresh below.
    CopyBits(w, current.bytes, codec::kIntraHeaderBits, current.macroblockEndBit);
    w.Stuff();
    w.PadToWord();
    older.resize(w.ByteLength());

    auto a = NewDecoder();
    auto b = NewDecoder();
    EXPECT_EQ(fixtures::Decode(*a, current.bytes), kPictureTypeIntra);
    // b first sees a current-form picture with chroma flags 4: the older form must not keep them.
    auto flagged = current.bytes;
    flagged[19] = 4;
    fixtures::Decode(*b, flagged);
    EXPECT_EQ(fixtures::Decode(*b, older), kPictureTypeIntra);
    EXPECT_EQ(Output(*a), Output(*b));
}

TEST(PictureDecoder, ChromaFlagsDoubleChromaWithSaturation) {
    codec::InitCodecPrimitives(codec::CpuMode::PlainC);
    auto e = encoder::FrameEncoder::Create(kWidth, kHeight, 41);
    uint8_t* in = e->InputBuffer();
    std::fill(in, in + kWidth * kHeight, 128);
    // After the 101376 luma samples each chroma plane takes a quarter as many: the first ends at
    // 5/4 of the luma size, the second at 3/2.
    std::fill(in + kWidth * kHeight, in + kWidth * kHeight * 5 / 4, 100);
    std::fill(in + kWidth * kHeight * 5 / 4, in + kWidth * kHeight * 3 / 2, 200);
    std::vector<uint8_t> out(524288);
    encoder::EncodeParams p;
    p.width = kWidth;
    p.height = kHeight;
    p.quantiser = 2;
    p.chromaFlags = 4;
    p.output = out.data();
    p.outputCapacity = out.size();
    out.resize(e->Encode(p));
    EXPECT_EQ(out[19], 4);
    auto d = NewDecoder();
    fixtures::Decode(*d, out);
    const auto pic = Output(*d);
    EXPECT_EQ(pic[0], 128);
    // The sample value itself is doubled, not its distance from 128: 100 becomes 200, where
    // doubling the distance would give 72. In the second plane 200 would become 400 and stops at
    // 255.
    EXPECT_EQ(pic[kWidth * kHeight], 200);
    EXPECT_EQ(pic[kWidth * kHeight * 5 / 4], 255);
    EXPECT_EQ(pic.back(), 255);
}

TEST(PictureDecoder, VectorsFarOutsideThePictureAreClampedTo16Samples) {
    auto d = NewDecoder();
    const auto pictures = CodeScene(kWidth, kHeight, 0);
    // An inter picture whose first macroblock has a vector dx (half samples) and no residual.
    auto inter = [](int dx) {
        codec::PictureHeader h;
        h.codingType = codec::kPictureInter;
        // fcode 2 leaves room for differences down to -64, the longest used below. The macroblock
        // writer is given the same 2, since the reader takes its value from the header.
        h.fcode = 2;
        h.quantiser = 4;
        return Build(h, [dx](codec::BitWriter& w) {
            codec::CodedMacroblock mb;
            mb.mbType = codec::kMbTypeInter;
            mb.cbp = 0;
            // The first macroblock has no neighbour to predict from, so the difference written is
            // the vector itself.
            mb.vectorDifference = {dx, 0};
            codec::WriteInterPictureMacroblock(w, mb, 2);
            // The rest repeat the reference, so two outputs can differ in the first macroblock
            // alone and whole pictures can be compared.
            for (int i = 1; i < kMbCount; ++i) codec::WriteNotCodedMacroblock(w);
        });
    };
    auto shown = [&](int dx) {
        auto dec = NewDecoder();
        fixtures::Decode(*dec, pictures[0].bytes);
        EXPECT_EQ(fixtures::Decode(*dec, inter(dx)), kPictureTypeInter);
        return Output(*dec);
    };
    const auto twentyLeft = shown(-40);
    EXPECT_EQ(twentyLeft, shown(-32));  // 16 samples left: the limit
    EXPECT_EQ(twentyLeft, shown(-64));
    // At 14 samples left, block columns 14 and 15 show picture columns 0 and 1, while at 16 left
    // even column 15 reads position -1, which repeats column 0.
    EXPECT_NE(twentyLeft, shown(-28));  // 14 left: still reads the picture's first columns
    // Fully outside, the block repeats the picture's first column.
    fixtures::Decode(*d, pictures[0].bytes);
    const auto intra = Output(*d);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(twentyLeft[y * kWidth + x], intra[y * kWidth]);
}

TEST(PictureDecoder, HalfSizePicturesAreDoubled) {
    const auto small = CodeScene(176, 144, 0);
    // The same bytes are first decoded unscaled at their own size, which gives the source samples
    // for the expected values.
    auto half = PictureDecoder::Create(176, 144);
    fixtures::Decode(*half, small[0].bytes);
    const auto source = Output(*half);
    auto patched = small[0].bytes;
    // The three scale code bits straddle two bytes: the low two of byte 22 and the top one of byte
    // 23.
    patched[22] |= 0x03;  // scaleCode 7: scale -3
    patched[23] |= 0x80;
    auto d = NewDecoder();
    EXPECT_EQ(fixtures::Decode(*d, patched), kPictureTypeIntra);
    const auto out = Output(*d);
    // Past the right or bottom edge the last sample repeats, so at x = 175 the average of s(175)
    // and s(176) is s(175) itself.
    auto s = [&](int x, int y) { return source[std::min(y, 143) * 176 + std::min(x, 175)]; };
    for (int y : {0, 10, 71, 143}) {
        for (int x : {0, 33, 100, 175}) {
            EXPECT_EQ(out[(2 * y) * kWidth + 2 * x], s(x, y));
            // Averages round down: 5 and 8 give 6. The sums are formed as int, so they do not wrap
            // at 255.
            EXPECT_EQ(out[(2 * y) * kWidth + 2 * x + 1], (s(x, y) + s(x + 1, y)) / 2);
            EXPECT_EQ(out[(2 * y + 1) * kWidth + 2 * x], (s(x, y) + s(x, y + 1)) / 2);
            EXPECT_EQ(out[(2 * y + 1) * kWidth + 2 * x + 1], (s(x, y) + s(x + 1, y) + s(x, y + 1) + s(x + 1, y + 1)) / 4);
        }
    }
}

// A reader on another thread shows an output while the next picture is decoded: that output must
// not change under it. Samples a picture does not write show what the last output showed.
TEST(PictureDecoder, AnOutputStaysAsItWasThroughTheNextDecode) {
    const auto scene = CodeScene(kWidth, kHeight, 3);
    auto d = NewDecoder();
    fixtures::Decode(*d, scene[0].bytes);
    for (size_t n = 1; n < scene.size(); ++n) {
        // The raw pointer is kept across the next Decode on purpose, while shown is a copy to
        // compare it with.
        const uint8_t* held = d->Output();
        const auto shown = Output(*d);
        EXPECT_EQ(fixtures::Decode(*d, scene[n].bytes), kPictureTypeInter);
        EXPECT_EQ(std::vector<uint8_t>(held, held + shown.size()), shown) << "picture " << n;
        // Without this check a decoder that never updated its output would pass the one above.
        EXPECT_NE(Output(*d), shown) << "picture " << n;
    }
    const auto last = Output(*d);
    // Scale 1 writes no sample, twice in a row.
    auto unscaled = IntraHeader();
    unscaled.scale = 1;
    const auto flat = [](codec::BitWriter& w) {
        codec::CodedMacroblock mb;
        for (int i = 0; i < kMbCount; ++i) codec::WriteIntraPictureMacroblock(w, mb);
    };
    const auto scaleOne = Build(unscaled, flat);
    EXPECT_EQ(fixtures::Decode(*d, scaleOne), kPictureTypeIntra);
    EXPECT_EQ(Output(*d), last);
    EXPECT_EQ(fixtures::Decode(*d, scaleOne), kPictureTypeIntra);
    EXPECT_EQ(Output(*d), last);
    // A doubled 96 x 80 picture writes the top left 192 x 160 samples and no others.
    auto small = IntraHeader(96, 80);
    small.scale = -3;
    const auto doubled = Build(small, [](codec::BitWriter& w) {
        codec::CodedMacroblock mb;
        // 96 / 16 = 6 by 80 / 16 = 5 macroblocks; the count follows the coded size, not the
        // doubled one.
        for (int i = 0; i < 6 * 5; ++i) codec::WriteIntraPictureMacroblock(w, mb);
    });
    auto e = NewDecoder();
    fixtures::Decode(*e, scene[0].bytes);
    // Two differing pictures come first, so unwritten samples taken from the older one instead of
    // the last output would show up.
    fixtures::Decode(*e, scene[1].bytes);
    const auto before = Output(*e);
    EXPECT_EQ(fixtures::Decode(*e, doubled), kPictureTypeIntra);
    const auto out = Output(*e);
    // The rows and columns lie on both sides of the borders at 160 and 192, and at the picture's
    // outer edges.
    for (int y : {0, 159, 160, 287}) {
        for (int x : {0, 191, 192, 351}) {
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            EXPECT_EQ(out[at], x < 192 && y < 160 ? 128 : before[at]) << x << "," << y;
        }
    }
    // Chroma rows are 176 samples wide, so row 143, column 175 is the last sample of the first
    // chroma plane, index 126719, well outside the 96 x 80 chroma samples written.
    const size_t u = static_cast<size_t>(kWidth) * kHeight, corner = u + 143 * (kWidth / 2) + 175;
    EXPECT_EQ(out[u], 128);
    EXPECT_EQ(out[corner], before[corner]);
}

// Macroblocks that stay as the reference shows them are copied from it, or left as they are
// where the picture decoded into holds the same samples already: either way every picture is
// the encoder's own, whichever pictures came before, also pictures that only repeat the one
// before (every macroblock not coded, or every one lost).
TEST(PictureDecoder, MacroblocksThatStayStillShowTheReference) {
    // With hold 3 the scene stands still for three pictures and then moves one step: pictures 0 to
    // 2 are alike, 3 to 5 the next step. Both still and changed macroblocks thus occur over the 15
    // pictures.
    const auto scene = CodeScene(kWidth, kHeight, 14, 4, 1, 3);
    codec::PictureHeader h;
    h.codingType = codec::kPictureInter;
    h.fcode = 1;
    h.quantiser = 4;
    const auto repeat = Build(h, [](codec::BitWriter& w) {
        for (int i = 0; i < kMbCount; ++i) codec::WriteNotCodedMacroblock(w);
    });
    // A header with no macroblock behind it: the picture still counts as inter, but all 396
    // macroblocks are missing.
    const auto lost = Build(h, [](codec::BitWriter&) {});
    // d gets the plain sequence and e the same one with repeats and losses in between; at n = 3
    // and n = 9 a loss directly follows a repeat.
    auto d = NewDecoder();
    auto e = NewDecoder();
    for (size_t n = 0; n < scene.size(); ++n) {
        fixtures::Decode(*d, scene[n].bytes);
        ASSERT_EQ(Output(*d), scene[n].reconstruction) << "picture " << n;
        fixtures::Decode(*e, scene[n].bytes);
        ASSERT_EQ(Output(*e), scene[n].reconstruction) << "picture " << n << ", with repeats";
        if (n % 2 == 1) {
            EXPECT_EQ(fixtures::Decode(*e, repeat), kPictureTypeInter);
            ASSERT_EQ(Output(*e), scene[n].reconstruction) << "repeat after picture " << n;
        }
        if (n % 3 == 0) {
            EXPECT_EQ(fixtures::Decode(*e, lost), kPictureTypeInter);
            EXPECT_TRUE(e->LastPictureDamaged());
            ASSERT_EQ(Output(*e), scene[n].reconstruction) << "loss after picture " << n;
        }
    }
}

TEST(PictureDecoder, PicturesLargerThanTheCreatedSizeAreNotDecoded) {
    const auto big = CodeScene(704, 576, 0, 8);
    auto d = NewDecoder();
    const auto before = Output(*d);
    int type = 0;
    SYSTEMTIME t{};
    // The full length is still returned, so the result alone does not tell a skipped picture from
    // a decoded one; the type left at 0 does.
    EXPECT_EQ(d->Decode(big[0].bytes.data(), big[0].bytes.size(), type, t), static_cast<int64_t>(big[0].bytes.size()));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(Output(*d), before);
}

TEST(PictureDecoder, DecoderCallOperations) {
    PictureDecoder* handle = nullptr;
    DecoderCreateParams create{kWidth, kHeight};
    ASSERT_EQ(DecoderCall(&handle, DecoderCreate, &create, nullptr), 0);
    ASSERT_NE(handle, nullptr);
    // An operation refused with -1 leaves the handle usable, as the decode below shows.
    EXPECT_EQ(DecoderCall(&handle, 3, &create, nullptr), -1);
    const auto pictures = CodeScene(kWidth, kHeight, 1);
    DecoderDecodeParams p{pictures[1].bytes.data(), pictures[1].bytes.size(), nullptr, {}};
    int type = 0;
    EXPECT_EQ(DecoderCall(&handle, DecoderDecode, &p, &type), static_cast<int64_t>(pictures[1].bytes.size()));
    EXPECT_EQ(type, kPictureTypeInter);  // an inter picture first predicts from the black start
    // The caller receives the decoder's own buffer, not a copy, so the pointer must not be used
    // after DecoderDestroy.
    EXPECT_EQ(p.output, handle->Output());
    // CodeScene stamps picture n with second n % 60, so picture 1 carries 1.
    EXPECT_EQ(p.time.wSecond, 1);
    EXPECT_EQ(DecoderCall(&handle, DecoderDestroy, nullptr, nullptr), 0);
    EXPECT_EQ(handle, nullptr);
    DecoderCreateParams bad{0, 288};
    // A failed create leaves the handle null, so there is nothing to destroy afterwards.
    EXPECT_EQ(DecoderCall(&handle, DecoderCreate, &bad, nullptr), -1);
    EXPECT_EQ(handle, nullptr);
}
