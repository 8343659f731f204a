/*
 * Checks the picture header code byte by byte: writing, reading back, length, time stamp and
 * coding type. Most tests fill a PictureHeader, write it through a BitWriter, call FinishPicture
 * to get the padded length, then compare raw bytes or parse them again with a BitReader. The
 * expected bytes fix the stream layout, so a change to field order or width shows up here. One
 * test builds the older form by hand, with another first word, to check how the reader tells the
 * two forms apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec/BitReader.h"
#include "codec/BitWriter.h"
#include "codec/PictureHeader.h"

using namespace codec;

namespace {

SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s, int ms) {
    return plat::MakeSystemTime(y, mo, d, h, mi, s, ms);
}

// The 0xEE fill keeps a byte the writer skipped from passing as zero. The vector is then cut to
// the length FinishPicture returns, so its size is the picture length.
std::vector<uint8_t> HeaderOnly(const PictureHeader& h) {
    std::vector<uint8_t> buf(64, 0xEE);
    BitWriter w(buf.data(), buf.size());
    WritePictureHeader(w, h);
    const size_t length = FinishPicture(w);
    buf.resize(length);
    return buf;
}

}  // namespace

// Bytes 4 to 7 hold the length, low byte first (0x18 = 24). Byte 8 is the year less 2000, then
// come month, day, hour, minute and second, and the milliseconds take two bytes, high byte first:
// 500 = 0x01F4.
TEST(TimeCodePicture, IsExactly24KnownBytes) {
    uint8_t out[kTimeCodePictureSize];
    WriteTimeCodePicture(out, Time(2009, 3, 14, 10, 15, 30, 500));
    const uint8_t expected[24] = {0x00, 0x00, 0x01, 0xC1, 0x18, 0x00, 0x00, 0x00, 0x09, 0x03, 0x0E, 0x0A,
                                  0x0F, 0x1E, 0x01, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x40, 0x02, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 24), std::vector<uint8_t>(expected, expected + 24));
    EXPECT_EQ(ReadPictureLength(out), 24u);
}

TEST(PictureHeader, IntraHeaderBitsAndBytes) {
    PictureHeader h;
    h.time = Time(2024, 12, 31, 23, 59, 58, 999);
    h.codingType = kPictureIntra;
    h.width = 352;
    h.height = 288;
    h.quantiser = 5;
    std::vector<uint8_t> buf(64);
    BitWriter w(buf.data(), buf.size());
    WritePictureHeader(w, h);
    // The bit count is taken before FinishPicture, because finishing rounds the picture up to a
    // multiple of four bytes.
    EXPECT_EQ(w.BitPosition(), static_cast<size_t>(kIntraHeaderBits));
    FinishPicture(w);
    // Type 00, width 352 as 0101100000 and height 288 as 0100100000 run on without alignment,
    // which gives 0x16, 0x04 and the top six bits of 0x80.
    EXPECT_EQ(buf[20], 0x16);
    EXPECT_EQ(buf[21], 0x04);
    EXPECT_EQ(buf[22], 0x80);
    EXPECT_EQ(buf[23], 5 >> 1);
    EXPECT_EQ(buf[24] >> 6, 0b10);  // quantiser's low bit, then notCoded 0
    EXPECT_EQ(buf[14], 999 >> 8);
    EXPECT_EQ(buf[15], 999 & 0xFF);

    // Only the height bits move: 240 is 0011110000, so byte 20 stays 0x16 and the next two become
    // 0x03 and 0xC0.
    h.height = 240;
    const auto ntsc = HeaderOnly(h);
    EXPECT_EQ(ntsc[20], 0x16);
    EXPECT_EQ(ntsc[21], 0x03);
    EXPECT_EQ(ntsc[22], 0xC0);
}

TEST(PictureHeader, HeaderOnlyInterPictureIs24Bytes) {
    PictureHeader h;
    h.codingType = kPictureInter;
    h.rounding = 1;
    h.fcode = 3;
    h.quantiser = 5;
    h.notCoded = true;
    h.time = Time(2010, 1, 2, 3, 4, 5, 6);
    std::vector<uint8_t> buf(64);
    BitWriter w(buf.data(), buf.size());
    WritePictureHeader(w, h);
    EXPECT_EQ(w.BitPosition(), static_cast<size_t>(kInterHeaderBits));
    EXPECT_EQ(FinishPicture(w), 24u);
    // The bits are type 01, rounding 1, fcode 011, threshold index 000, quantiser 00101 and
    // notCoded 1. Packed from the top bit down they give 0x6C and 0x16, with the last bit and the
    // rest of the word zero.
    EXPECT_EQ(buf[20], 0x6C);
    EXPECT_EQ(buf[21], 0x16);
    EXPECT_EQ(buf[22], 0x00);
    EXPECT_EQ(buf[23], 0x00);
    EXPECT_EQ(ReadPictureLength(buf.data()), 24u);
}

TEST(PictureHeader, EveryLengthIsAMultipleOfFourAndPatchedLittleEndian) {
    for (int extra = 0; extra < 70; ++extra) {
        std::vector<uint8_t> buf(128);
        BitWriter w(buf.data(), buf.size());
        PictureHeader h;
        h.codingType = kPictureInter;
        h.fcode = 1;
        h.quantiser = 3;
        WritePictureHeader(w, h);
        // The two calls add 0 to 31 bits between them, so the header ends at every offset within a
        // 32-bit word. For extra = 61 that is 30 + 1 bits; for 0, 31 and 62 the first call puts
        // zero bits, which Put has to accept.
        w.Put(0x2AAAAAAAu, extra % 31);
        w.Put(0, extra / 31);
        const size_t length = FinishPicture(w);
        EXPECT_EQ(length % 4, 0u);
        EXPECT_EQ(ReadPictureLength(buf.data()), length);
        EXPECT_GE(length * 8, w.BitPosition());
    }
}

TEST(PictureHeader, ReadsBackWhatWasWritten) {
    PictureHeader in;
    // 2255 is the last year that fits the single year byte, as 255 above 2000; 31 is likewise the
    // largest five-bit quantiser.
    in.time = Time(2255, 6, 7, 8, 9, 10, 11);
    in.codingType = kPictureIntra;
    in.width = 176;
    in.height = 144;
    in.scale = -3;
    in.chromaFlags = 4;
    in.intraDcThresholdIndex = 2;
    in.quantiser = 31;
    const auto bytes = HeaderOnly(in);
    BitReader r(bytes.data(), bytes.size());
    PictureHeader out;
    ASSERT_TRUE(ReadPictureHeader(r, out));
    EXPECT_TRUE(out.currentForm);
    EXPECT_EQ(out.time.wYear, 2255);
    EXPECT_EQ(out.time.wMilliseconds, 11);
    EXPECT_EQ(out.width, 176);
    EXPECT_EQ(out.height, 144);
    EXPECT_EQ(out.scale, -3);
    EXPECT_EQ(out.chromaFlags, 4);
    EXPECT_EQ(out.intraDcThresholdIndex, 2);
    EXPECT_EQ(out.quantiser, 31);
    EXPECT_EQ(out.length, bytes.size());
    EXPECT_FALSE(out.notCoded);
    // The reader stops right after the header fields and leaves the padding unread.
    EXPECT_EQ(r.Position(), static_cast<size_t>(kIntraHeaderBits));
}

TEST(PictureHeader, YearIsStoredModulo256) {
    PictureHeader h;
    h.time = Time(2000 + 256 + 9, 1, 1, 0, 0, 0, 0);
    h.codingType = kPictureInter;
    h.notCoded = true;
    // 2265 is 265 above 2000, and 265 - 256 leaves 9, so years 256 apart cannot be told apart.
    EXPECT_EQ(HeaderOnly(h)[8], 9);
}

TEST(PictureHeader, OlderFormKeepsScaleAndNotCodedAndClearsChroma) {
    // first word, length, time, codingType 0, width, height, threshold index, quantiser
    std::vector<uint8_t> buf(32);
    BitWriter w(buf.data(), buf.size());
    // Any first word other than the start code makes the reader take the older form.
    w.Put(0x12345678, 32);
    w.Put(0, 32);
    for (int i = 0; i < 6; ++i) w.Put(static_cast<uint32_t>(i + 1), 8);
    w.Put(7, 16);
    w.Put(0, 2);
    w.Put(352, 10);
    w.Put(288, 10);
    w.Put(0, 3);
    w.Put(4, 5);
    w.PadToWord();
    BitReader r(buf.data(), buf.size());
    PictureHeader h;
    // These values are set before the read to show which fields the older form leaves as the
    // caller had them and which one it overwrites.
    h.scale = -3;
    h.notCoded = true;
    h.chromaFlags = 0xC;
    ASSERT_TRUE(ReadPictureHeader(r, h));
    EXPECT_FALSE(h.currentForm);
    EXPECT_EQ(h.scale, -3);
    EXPECT_TRUE(h.notCoded);
    EXPECT_EQ(h.chromaFlags, 0);
    EXPECT_EQ(h.width, 352);
    EXPECT_EQ(h.height, 288);
    EXPECT_EQ(h.quantiser, 4);
    EXPECT_EQ(h.time.wMonth, 2);
    // The first word, length and time take 32 + 32 + 48 + 16 = 128 bits; type, the two sizes, and
    // threshold index with quantiser follow.
    EXPECT_EQ(r.Position(), 128u + 2 + 20 + 8);
}

TEST(PictureHeader, ScaleAndThresholdTables) {
    const int scales[8] = {0, 1, 2, 3, 0, -1, -2, -3};
    for (int code = 0; code < 8; ++code) EXPECT_EQ(ScaleFromCode(code), scales[code]);
    // The round trip starts from the scale, not the code, because codes 0 and 4 both mean scale 0.
    // Negative scales are coded as 4 plus their size, so -3 becomes 7.
    for (int scale = -3; scale <= 3; ++scale) EXPECT_EQ(ScaleFromCode(ScaleToCode(scale)), scale);
    EXPECT_EQ(ScaleToCode(-3), 7);
    const int thresholds[8] = {32, 13, 15, 17, 19, 21, 23, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(IntraDcThreshold(i), thresholds[i]);
}

TEST(PictureHeader, TimeBytesCanBeReadAndRestamped) {
    uint8_t out[kTimeCodePictureSize];
    WriteTimeCodePicture(out, Time(2009, 3, 14, 10, 15, 30, 500));
    StampPictureTime(out, Time(2011, 12, 1, 2, 3, 4, 765));
    const SYSTEMTIME t = ReadPictureTime(out);
    EXPECT_EQ(t.wYear, 2011);
    EXPECT_EQ(t.wMonth, 12);
    EXPECT_EQ(t.wSecond, 4);
    EXPECT_EQ(t.wMilliseconds, 765);
    // Stamping must touch only the time bytes; the coding type in byte 20 stays inter.
    EXPECT_EQ(out[20], 0x40);
}

TEST(PictureHeader, CodingTypeOfEitherFormAndOfCutPictures) {
    PictureHeader h;
    h.codingType = kPictureIntra;
    h.width = 352;
    h.height = 288;
    const auto intra = HeaderOnly(h);
    h.codingType = kPictureInter;
    const auto inter = HeaderOnly(h);
    EXPECT_EQ(ReadPictureCodingType(intra.data(), intra.size()), kPictureIntra);
    EXPECT_EQ(ReadPictureCodingType(inter.data(), inter.size()), kPictureInter);
    // The current form's coding type leads byte 20, so 21 bytes carry it and 20 do not.
    EXPECT_EQ(ReadPictureCodingType(inter.data(), 21), kPictureInter);
    EXPECT_EQ(ReadPictureCodingType(inter.data(), 20), -1);
    EXPECT_EQ(ReadPictureCodingType(inter.data(), 0), -1);

    // The older form has no flags word: its coding type leads byte 16.
    std::vector<uint8_t> older(inter.begin(), inter.end());
    older[3] = 0xC0;  // not the start code
    older[16] = 0x40;
    EXPECT_EQ(ReadPictureCodingType(older.data(), 17), kPictureInter);
    EXPECT_EQ(ReadPictureCodingType(older.data(), 16), -1);
    // 0x3F sets every bit below the top two, so only those two may decide the type.
    older[16] = 0x3F;
    EXPECT_EQ(ReadPictureCodingType(older.data(), 17), kPictureIntra);
}
