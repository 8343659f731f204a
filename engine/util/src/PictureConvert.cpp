/*
 * Converts planar 4:2:0 pictures to packed 24-bit or 32-bit pixels, and 24-bit pixels back to such
 * a picture. A picture is one block: width * height luma bytes, then two chroma planes of (width /
 * 2) * (height / 2) bytes each. Decoding takes its products from shared tables, filled once on
 * first use, and adds them up pixel by pixel in ConvertRow; encoding computes its weighted sums
 * directly. Both directions work in 2 x 2 blocks, so an odd last column or row is left unwritten.
 */
#include "rec/PictureConvert.h"

#include <mutex>

#include "rec/TimeUtil.h"

namespace rec {

namespace {

YuvTables g_tables;
std::once_flag g_tablesOnce;

// Entries are coefficient * 8192 * (sample - offset), so luma 16 and chroma 128 give 0. The 13
// fraction bits stay in the sums until Clamp drops them.
void FillTables() {
    const int32_t f1164 = ToFixed8192(1.164);
    const int32_t f2018 = ToFixed8192(2.018);
    const int32_t f0391 = ToFixed8192(0.391);
    const int32_t f0813 = ToFixed8192(0.813);
    const int32_t f1596 = ToFixed8192(1.596);
    for (int s = 0; s < 256; ++s) {
        g_tables.t1164[s] = f1164 * (s - 16);
        g_tables.t2018[s] = f2018 * (s - 128);
        g_tables.t0391[s] = f0391 * (s - 128);
        g_tables.t0813[s] = f0813 * (s - 128);
        g_tables.t1596[s] = f1596 * (s - 128);
    }
}

// With neutral chroma, luma 235 gives 254 (1.164 * 219 = 254.9, fraction cut), while luma 255
// reaches 256 << 13 and saturates.
inline uint8_t Clamp(int32_t a) {
    if (a < 0) return 0;
    if (a < (256 << 13)) return static_cast<uint8_t>(a >> 13);
    return 255;
}

// The three colour offsets one chroma pair contributes to the four pixels of its 2 x 2 block.
struct ChromaTerms {
    int32_t red, green, blue;
};

inline ChromaTerms TermsFor(const YuvTables& t, uint8_t u, uint8_t v) {
    return {t.t2018[v], -t.t0391[v] - t.t0813[u], t.t1596[u]};
}

// One row of pixels; Emit writes pixel x from its three colours.
template <typename Emit>
inline void ConvertRow(const YuvTables& t, const uint8_t* __restrict y, const uint8_t* __restrict u,
                       const uint8_t* __restrict v, int width, Emit emit) {
    for (int c = 0; c < width / 2; ++c) {
        const ChromaTerms k = TermsFor(t, u[c], v[c]);
        for (int i = 0; i < 2; ++i) {
            const int x = 2 * c + i;
            const int32_t l = t.t1164[y[x]];
            emit(x, Clamp(l + k.red), Clamp(l + k.green), Clamp(l + k.blue));
        }
    }
}

// Floor of a / 256 for negative a too (arithmetic shift).
inline int32_t FloorDiv256(int32_t a) { return a >> 8; }

}  // namespace

// Concurrent first callers block here until the tables are full, so readers need no lock
// afterwards.
void BuildYuvTables() { std::call_once(g_tablesOnce, FillTables); }

const YuvTables& GetYuvTables() {
    BuildYuvTables();
    return g_tables;
}

void PictureToRgb24(uint8_t* out, const uint8_t* picture, int width, int height) {
    const YuvTables& t = GetYuvTables();
    const int cw = width / 2;
    const uint8_t* planeU = picture + width * height;
    const uint8_t* planeV = planeU + cw * (height / 2);
    for (int row = 0; row < (height & ~1); ++row) {
        uint8_t* __restrict dst = out + static_cast<size_t>(row) * width * 3;
        // Rows 0 and 1 both read chroma row 0, rows 2 and 3 chroma row 1.
        const size_t chromaRow = static_cast<size_t>(row / 2) * cw;
        ConvertRow(t, picture + static_cast<size_t>(row) * width, planeU + chromaRow, planeV + chromaRow,
                   width, [dst](int x, uint8_t r, uint8_t g, uint8_t b) {
                       dst[3 * x] = r;
                       dst[3 * x + 1] = g;
                       dst[3 * x + 2] = b;
                   });
    }
}

void PictureToRgb32(uint8_t* out, int pitch, const uint8_t* picture, int width, int height) {
    const YuvTables& t = GetYuvTables();
    const int cw = width / 2;
    const uint8_t* planeU = picture + width * height;
    const uint8_t* planeV = planeU + cw * (height / 2);
    for (int row = 0; row < (height & ~1); ++row) {
        // The pitch is in bytes and the product is signed, so a negative pitch walks upwards from
        // out. Padding beyond 4 * width is not touched.
        uint8_t* __restrict dst = out + static_cast<ptrdiff_t>(row) * pitch;
        const size_t chromaRow = static_cast<size_t>(row / 2) * cw;
        ConvertRow(t, picture + static_cast<size_t>(row) * width, planeU + chromaRow, planeV + chromaRow,
                   width, [dst](int x, uint8_t r, uint8_t g, uint8_t b) {
                       // The three colours go out in the reverse of PictureToRgb24's order.
                       dst[4 * x] = b;
                       dst[4 * x + 1] = g;
                       dst[4 * x + 2] = r;
                       dst[4 * x + 3] = 0;
                   });
    }
}

void Rgb24ToPicture(uint8_t* picture, const uint8_t* pixels, int width, int height) {
    const int cw = width / 2;
    uint8_t* __restrict planeY = picture;
    uint8_t* __restrict planeU = picture + width * height;
    uint8_t* __restrict planeV = planeU + cw * (height / 2);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int r = 0; r < height / 2; ++r) {
        const uint8_t* __restrict top = pixels + static_cast<size_t>(2 * r) * stride;
        const uint8_t* __restrict bottom = top + stride;
        uint8_t* __restrict yTop = planeY + static_cast<size_t>(2 * r) * width;
        uint8_t* __restrict yBottom = yTop + width;
        for (int x = 0; x < 2 * cw; ++x) {
            // The weights add up to 220, so the result stays within 16..235 and needs no clamp:
            // 220 * 255 >> 8 is 219, plus 16.
            yTop[x] = static_cast<uint8_t>(((25 * top[3 * x] + 129 * top[3 * x + 1] + 66 * top[3 * x + 2]) >> 8) + 16);
            yBottom[x] = static_cast<uint8_t>(
                ((25 * bottom[3 * x] + 129 * bottom[3 * x + 1] + 66 * bottom[3 * x + 2]) >> 8) + 16);
        }
        for (int c = 0; c < cw; ++c) {
            // 512 is 4 * 128: the later shift by 2 averages the four pixels and centres the result
            // on 128. Equal colours cancel (112 - 94 - 18 = 0) and give exactly 128.
            int32_t sumU = 512;
            int32_t sumV = 512;
            for (const uint8_t* p : {top + 6 * c, top + 6 * c + 3, bottom + 6 * c, bottom + 6 * c + 3}) {
                const int32_t red = p[0], green = p[1], blue = p[2];
                sumU += FloorDiv256(112 * blue - 94 * green - 18 * red);
                sumV += FloorDiv256(112 * red - 74 * green - 38 * blue);
            }
            // Each of the four terms lies in -112..111, so the byte lies in 16..239 and the cast
            // loses nothing.
            planeU[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(sumU >> 2);
            planeV[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(sumV >> 2);
        }
    }
}

}  // namespace rec
