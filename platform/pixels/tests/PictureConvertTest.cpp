/*
 * Checks the picture conversions against values worked out by hand and against the lookup tables,
 * which state the same arithmetic a second time. Small 8 x 4 pictures cover known colours,
 * clamping and plane order; a sweep over the chroma pairs compares the selectable sample routines
 * with the tables; and wider pictures cover chunks, odd widths and unaligned rows. Output buffers
 * are filled beforehand with marker values, so that a missing write or one out of bounds shows up.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "plat/CpuFeatures.h"
#include "plat/pixels/PictureConvert.h"

namespace {

// Rows of 8 pixels are shorter than a vector step, so the tests on this size run the plain loop on
// any CPU.
constexpr int kW = 8;
constexpr int kH = 4;
constexpr int kLuma = kW * kH;
// Samples in one chroma plane: 32 luma samples go with 8 of U and 8 of V, which makes a picture of
// 48 bytes.
constexpr int kChroma = kLuma / 4;

std::vector<uint8_t> FlatPicture(uint8_t y, uint8_t u, uint8_t v) {
    std::vector<uint8_t> p(kLuma * 3 / 2);
    std::fill(p.begin(), p.begin() + kLuma, y);
    std::fill(p.begin() + kLuma, p.begin() + kLuma + kChroma, u);
    std::fill(p.begin() + kLuma + kChroma, p.end(), v);
    return p;
}

// Compares each pixel with the first and returns the first, so one triple can stand for the whole
// picture. A mismatch is reported without ending the test.
std::array<uint8_t, 3> Rgb24Of(const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> rgb(kLuma * 3);
    plat::pixels::PictureToRgb24(rgb.data(), picture.data(), kW, kH);
    for (int i = 1; i < kLuma; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[3 * i + k], rgb[k]) << "flat picture gives flat pixels";
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(PictureConvert, TablesHoldTheScaledFactors) {
    plat::pixels::BuildYuvTables();
    plat::pixels::BuildYuvTables();  // a second call changes nothing
    const plat::pixels::YuvTables& t = plat::pixels::GetYuvTables();
    // Entries at the zero points, 16 for luma and 128 for chroma, must be 0; the others are the
    // factor times the distance from there, such as 235 - 16 = 219.
    EXPECT_EQ(t.t1164[16], 0);
    EXPECT_EQ(t.t1164[235], 9535 * 219);
    EXPECT_EQ(t.t2018[0], -16531 * 128);
    EXPECT_EQ(t.t0391[255], 3203 * 127);
    EXPECT_EQ(t.t0813[128], 0);
    EXPECT_EQ(t.t1596[200], 13074 * 72);
}

TEST(PictureConvert, TablesFillOnceUnderConcurrentCalls) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { plat::pixels::BuildYuvTables(); });
    for (auto& th : threads) th.join();
    // This is the last entry FillTables writes, so a fill cut short would show here.
    EXPECT_EQ(plat::pixels::GetYuvTables().t1596[255], 13074 * 127);
}

// The way back has its own expectation because the trip loses precision: pure red 255 returns as
// 251.
struct ColourCase {
    std::array<uint8_t, 3> rgb;
    std::array<uint8_t, 3> yuv;       // what Rgb24ToPicture makes of it
    std::array<uint8_t, 3> rgbAgain;  // what PictureToRgb24 makes of that
};

TEST(PictureConvert, KnownColoursBothWays) {
    // Pure red, traced: luma is (25 * 255 >> 8) + 16 = 40. Each U term is floor(-4590 / 256) =
    // -18, so U is (512 - 72) >> 2 = 110. Each V term is floor(28560 / 256) = 111, so V is (512 +
    // 444) >> 2 = 239.
    const ColourCase cases[] = {
        {{255, 0, 0}, {40, 110, 239}, {251, 0, 0}},
        {{0, 255, 0}, {144, 34, 54}, {0, 254, 0}},
        {{0, 0, 255}, {81, 239, 90}, {0, 0, 252}},
        {{255, 255, 255}, {235, 128, 128}, {254, 254, 254}},
        {{0, 0, 0}, {16, 128, 128}, {0, 0, 0}},
        {{128, 128, 128}, {126, 128, 128}, {128, 128, 128}},
    };
    for (const ColourCase& c : cases) {
        std::vector<uint8_t> rgb(kLuma * 3);
        for (int i = 0; i < kLuma; ++i) std::copy(c.rgb.begin(), c.rgb.end(), rgb.begin() + 3 * i);
        // 0xEE is in none of the expected triples, so a sample left unwritten fails the
        // comparison.
        std::vector<uint8_t> picture(kLuma * 3 / 2, 0xEE);
        plat::pixels::Rgb24ToPicture(picture.data(), rgb.data(), kW, kH);
        EXPECT_EQ(picture, FlatPicture(c.yuv[0], c.yuv[1], c.yuv[2]))
            << "rgb " << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(Rgb24Of(picture), c.rgbAgain);
    }
}

TEST(PictureConvert, LumaEndsAndClamp) {
    EXPECT_EQ(Rgb24Of(FlatPicture(16, 128, 128)), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(Rgb24Of(FlatPicture(235, 128, 128)), (std::array<uint8_t, 3>{254, 254, 254}));
    // Luma 255 gives 9535 * 239 >> 13 = 278, cut to 255. Luma 0 in the next check gives a negative
    // sum, which must end as 0 and not wrap round.
    EXPECT_EQ(Rgb24Of(FlatPicture(255, 128, 128)), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(Rgb24Of(FlatPicture(0, 128, 128)), (std::array<uint8_t, 3>{0, 0, 0}));
    // The exchanged roles: V drives red with 2.018, U drives blue with 1.596.
    EXPECT_EQ(Rgb24Of(FlatPicture(128, 128, 200)), (std::array<uint8_t, 3>{255, 102, 130}));
}

TEST(PictureConvert, ChromaIsTakenPerTwoByTwoBlockFromTheRightPlanes) {
    // Left half of the picture red, right half blue, in blocks of 4 x 2: each 2 x 2 block is one colour.
    std::vector<uint8_t> rgb(kLuma * 3);
    for (int row = 0; row < kH; ++row)
        for (int x = 0; x < kW; ++x) {
            // Green is not set because the vector starts out as zeros.
            uint8_t* p = &rgb[3 * (row * kW + x)];
            p[0] = x < kW / 2 ? 255 : 0;
            p[2] = x < kW / 2 ? 0 : 255;
        }
    std::vector<uint8_t> picture(kLuma * 3 / 2);
    plat::pixels::Rgb24ToPicture(picture.data(), rgb.data(), kW, kH);
    EXPECT_EQ(picture[0], 40);
    EXPECT_EQ(picture[kW - 1], 81);
    EXPECT_EQ(picture[kLuma], 110);                   // U, top-left block
    EXPECT_EQ(picture[kLuma + kW / 2 - 1], 239);      // U, top-right block
    EXPECT_EQ(picture[kLuma + kChroma], 239);         // V, top-left block
    // Each blue pixel's V term is floor(-9690 / 256) = -38, so V is (512 - 152) >> 2 = 90. Swapped
    // planes would put 239 here.
    EXPECT_EQ(picture[kLuma + kChroma + kW / 2 - 1], 90);

    std::vector<uint8_t> out24(kLuma * 3);
    plat::pixels::PictureToRgb24(out24.data(), picture.data(), kW, kH);
    // The pitch is 44 bytes for 32 bytes of pixels, and the 12 spare bytes of each row must keep
    // their 0xAB.
    const int pitch = kW * 4 + 12;  // a surface wider than the picture
    std::vector<uint8_t> out32(pitch * kH, 0xAB);
    plat::pixels::PictureToRgb32(out32.data(), pitch, picture.data(), kW, kH);
    for (int row = 0; row < kH; ++row) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p24 = &out24[3 * (row * kW + x)];
            const uint8_t* p32 = &out32[row * pitch + 4 * x];
            EXPECT_EQ(p24[0], x < kW / 2 ? 251 : 0);
            EXPECT_EQ(p24[2], x < kW / 2 ? 0 : 252);
            // The 32-bit pixel has blue first in memory and the 24-bit one red first, so the outer
            // bytes change places. The fourth byte is written as 0 and does not keep the marker.
            EXPECT_EQ(p32[0], p24[2]);
            EXPECT_EQ(p32[1], p24[1]);
            EXPECT_EQ(p32[2], p24[0]);
            EXPECT_EQ(p32[3], 0);
        }
        for (int pad = kW * 4; pad < pitch; ++pad) EXPECT_EQ(out32[row * pitch + pad], 0xAB) << "past the row";
    }
}

TEST(PictureConvert, NegativeTermsFloorNotTruncate) {
    // One block of four different pixels; U and V computed by hand with floor division.
    const uint8_t rgb[2 * 2 * 3] = {10, 200, 30, 250, 5, 60, 0, 0, 0, 90, 90, 255};
    // Four luma samples, then one U and one V.
    uint8_t picture[6];
    plat::pixels::Rgb24ToPicture(picture, rgb, 2, 2);
    EXPECT_EQ(picture[0], ((25 * 10 + 129 * 200 + 66 * 30) >> 8) + 16);
    EXPECT_EQ(picture[3], ((25 * 90 + 129 * 90 + 66 * 255) >> 8) + 16);
    // U terms: floor(-15620/256) = -62, floor(1750/256) = 6, 0, floor(18480/256) = 72.
    EXPECT_EQ(picture[4], (-62 + 6 + 0 + 72 + 512) >> 2);
    // V terms: floor(-14820/256) = -58, floor(25350/256) = 99, 0, floor(-6270/256) = -25.
    EXPECT_EQ(picture[5], (-58 + 99 + 0 - 25 + 512) >> 2);
    // Truncating division would make green's chroma 35 and 55 instead of 34 and 54.
    const uint8_t green[2 * 2 * 3] = {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
    plat::pixels::Rgb24ToPicture(picture, green, 2, 2);
    EXPECT_EQ(picture[4], 34);
    EXPECT_EQ(picture[5], 54);
}

// Every routine the converter may choose must give exactly what the tables give, for every
// sample triple; rows of 256 and of 251 pixels (a tail shorter than a vector step).
TEST(PictureConvert, SampleConverterMatchesTheTablesForEverySample) {
    const plat::pixels::YuvTables& t = plat::pixels::GetYuvTables();
    // Compares the unshifted sum with 256 << 13 = 2097152, where the converter shifts first and
    // then clamps; the two forms have to agree.
    auto clamp = [](int32_t a) -> uint32_t { return a < 0 ? 0 : (a < (256 << 13) ? a >> 13 : 255); };
    std::array<uint8_t, 256> y, u, v;
    std::array<uint32_t, 256> out;
    // One call thus runs through the luma values for a single chroma pair, and the loops below
    // only need to vary U and V.
    for (int i = 0; i < 256; ++i) y[i] = static_cast<uint8_t>(i);
    // Features 0 select the plain routine, and the second value selects what this CPU offers.
    // Without AVX2 both rounds test the plain one.
    for (const uint32_t features : {0u, plat::CpuFeatures()}) {
        const plat::pixels::SamplesToRgb32Fn convert = plat::pixels::SelectSamplesToRgb32(features);
        int wrong = 0;
        for (int cu = 0; cu < 256; ++cu) {
            for (int cv = 0; cv < 256; ++cv) {
                u.fill(static_cast<uint8_t>(cu));
                v.fill(static_cast<uint8_t>(cv));
                // 251 is 15 * 16 + 11, so the vector routine has to finish with its overlapping
                // last step; 256 divides evenly and does without it.
                const int n = (cu + cv) % 2 ? 251 : 256;
                // A converted pixel has a top byte of 0, so this marker cannot be mistaken for
                // one, and from index n on it must still be there.
                out.fill(0xDEADBEEF);
                convert(out.data(), y.data(), u.data(), v.data(), n);
                for (int s = 0; s < 256; ++s) {
                    const int32_t l = t.t1164[s];
                    const uint32_t expected = s >= n ? 0xDEADBEEF
                                                     : clamp(l + t.t1596[cu]) | clamp(l - t.t0391[cv] - t.t0813[cu]) << 8 |
                                                           clamp(l + t.t2018[cv]) << 16;
                    // Counted and reported once per routine, since 256 * 256 * 256 = 16777216
                    // separate checks would be slow and flood the output on failure.
                    wrong += out[s] != expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "features " << features;
    }
}

// Rows that do not start on a 4-byte boundary, wider than the converter's chunk, odd widths:
// each pixel as the tables make it from its own luma and its 2 x 2 block's chroma.
TEST(PictureConvert, Rgb32And24OfUnalignedWideAndOddRows) {
    const plat::pixels::YuvTables& t = plat::pixels::GetYuvTables();
    auto clamp = [](int32_t a) -> uint8_t { return a < 0 ? 0 : (a < (256 << 13) ? a >> 13 : 255); };
    // Width 2 is a single chroma pair, 7 has an odd last column, and 600 crosses the chunk limits
    // at 256 and 512.
    for (const int w : {2, 7, 600}) {
        const int h = 4, cw = w / 2;
        // The chroma size uses the halved width rounded down: 7 x 4 takes 28 + 2 * 3 * 2 = 40
        // bytes.
        std::vector<uint8_t> picture(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * (h / 2));
        // The i >> 3 term keeps the pattern from repeating every 256 bytes, so a chunk read from
        // the wrong place gives different pixels.
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 29 + (i >> 3));
        const uint8_t* planeU = picture.data() + w * h;
        const uint8_t* planeV = planeU + cw * (h / 2);
        std::vector<uint8_t> rgb24(static_cast<size_t>(w) * h * 3, 0xCD);
        plat::pixels::PictureToRgb24(rgb24.data(), picture.data(), w, h);
        const int pitch = w * 4 + 3;
        std::vector<uint8_t> out(1 + static_cast<size_t>(pitch) * h, 0xAB);
        // Starting one byte in with a pitch of 4 * w + 3 shifts the alignment from row to row: if
        // the allocation is aligned to 4, row 1 starts on a boundary and rows 0, 2 and 3 do not,
        // so both ways of writing a row are used.
        plat::pixels::PictureToRgb32(out.data() + 1, pitch, picture.data(), w, h);
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < (w & ~1); ++x) {
                const int32_t l = t.t1164[picture[row * w + x]];
                const uint8_t u = planeU[(row / 2) * cw + x / 2], v = planeV[(row / 2) * cw + x / 2];
                const uint8_t red = clamp(l + t.t2018[v]), green = clamp(l - t.t0391[v] - t.t0813[u]),
                              blue = clamp(l + t.t1596[u]);
                const uint8_t* p32 = &out[1 + static_cast<size_t>(row) * pitch + 4 * x];
                const uint8_t* p24 = &rgb24[3 * (static_cast<size_t>(row) * w + x)];
                ASSERT_EQ((std::array<uint8_t, 4>{p32[0], p32[1], p32[2], p32[3]}),
                          (std::array<uint8_t, 4>{blue, green, red, 0}))
                    << "width " << w << " row " << row << " x " << x;
                ASSERT_EQ((std::array<uint8_t, 3>{p24[0], p24[1], p24[2]}), (std::array<uint8_t, 3>{red, green, blue}));
            }
            // Nothing is written for the odd last column, nor past the row.
            for (int pad = 4 * (w & ~1); pad < pitch; ++pad)
                ASSERT_EQ(out[1 + static_cast<size_t>(row) * pitch + pad], 0xAB) << "width " << w;
        }
    }
}

}  // namespace
