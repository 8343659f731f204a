/*
 * Draws the boards' test pictures in planar form and reads the frame number back out of them. A
 * picture is built in two steps: DrawBase lays down what stays the same, then DrawFrameParts adds
 * the counter strip and the moving bar for one frame. The strip's exact luma values and cell
 * positions are shared with ReadCounter, so the two must change together. Nothing is clipped, so
 * the picture has to be large enough for the fixed positions used here.
 */
#include "TestCard.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plat/pixels/PictureConvert.h"

namespace plat::vboard::card {

namespace {

constexpr uint8_t kWhiteY = 235;
constexpr uint8_t kBlackY = 16;
constexpr uint8_t kNeutral = 128;

// The strip: a white start cell, 32 bits most significant first, a black end cell, 8 pixels each.
constexpr int kCellWidth = 8;
// The strip runs from pixel 40 to 40 + 34 x 8 = 312, which is the least width ReadCounter accepts.
constexpr int kStripLeft = 40;
constexpr int kStripCells = 34;

// The moving bar: 16 pixels wide, 4 pixels further each frame, between rows 32 and height - 32.
constexpr int kBarWidth = 16;
// A step of 4 keeps the bar's left edge on a multiple of 4, as FillGrey requires.
constexpr int kBarStep = 4;
constexpr int kBarMargin = 32;

// Digits 5 wide and 7 high, each row's bits from the left, scaled by 8 on the card.
constexpr uint8_t kDigitFont[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr int kDigitScale = 8;
constexpr int kDigitGap = 8;
constexpr int kBoxPadding = 8;

struct Rgb {
    uint8_t r, g, b;
};

// 75% colour bars, left to right.
constexpr Rgb kBars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                          {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

// Works on packed RGB with three bytes per pixel, and the rectangle must lie inside the picture.
void FillRgb(std::vector<uint8_t>& rgb, int width, int x0, int y0, int w, int h, Rgb colour) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
}

// Sets a rectangle to one luma value with neutral chroma; x0, w multiples of 4, y0, h even.
void FillGrey(uint8_t* picture, int width, int height, int x0, int y0, int w, int h, uint8_t luma) {
    uint8_t* planeU = picture + width * height;
    uint8_t* planeV = planeU + (width / 2) * (height / 2);
    for (int y = y0; y < y0 + h; ++y) std::memset(picture + static_cast<size_t>(y) * width + x0, luma, w);
    // Chroma has half the resolution both ways, so an odd edge would leave the neutral area out of
    // step with the luma.
    for (int y = y0 / 2; y < (y0 + h) / 2; ++y) {
        std::memset(planeU + static_cast<size_t>(y) * (width / 2) + x0 / 2, kNeutral, w / 2);
        std::memset(planeV + static_cast<size_t>(y) * (width / 2) + x0 / 2, kNeutral, w / 2);
    }
}

// The card is composed in RGB and converted once at the end, so bars, box and digits get their
// luma and chroma from the same conversion.
void DrawCard(uint8_t* picture, int boardChannel, int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const int barWidth = width / 8;
    for (int i = 0; i < 8; ++i) FillRgb(rgb, width, i * barWidth, 0, barWidth, height, kBars[i]);

    // The number shown counts from 1, so channel 0 reads "1". The font holds digits alone, so the
    // channel must not be negative, as a minus sign would index outside it.
    const std::string label = std::to_string(boardChannel + 1);
    const int digits = static_cast<int>(label.size());
    const int digitWidth = 5 * kDigitScale;
    // Two digits need 2 x 40 + 8 + 16 = 104 pixels in width, and the height is 56 + 16 = 72.
    const int boxWidth = digits * digitWidth + (digits - 1) * kDigitGap + 2 * kBoxPadding;
    const int boxHeight = 7 * kDigitScale + 2 * kBoxPadding;
    // Rounding down to a multiple of 4 across and of 2 down keeps the box's corner on a chroma
    // sample. At 352 x 288 the two-digit box starts at 124, 108.
    const int boxLeft = ((width - boxWidth) / 2) & ~3;
    const int boxTop = ((height - boxHeight) / 2) & ~1;
    FillRgb(rgb, width, boxLeft, boxTop, boxWidth, boxHeight, {255, 255, 255});
    for (int d = 0; d < digits; ++d) {
        const int left = boxLeft + kBoxPadding + d * (digitWidth + kDigitGap);
        // Bit 0x10 is the leftmost column, and each set bit becomes a black square of 8 x 8
        // pixels.
        const auto& glyph = kDigitFont[label[d] - '0'];
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (glyph[row] & (0x10 >> col))
                    FillRgb(rgb, width, left + col * kDigitScale, boxTop + kBoxPadding + row * kDigitScale,
                            kDigitScale, kDigitScale, {0, 0, 0});
    }
    plat::pixels::Rgb24ToPicture(picture, rgb.data(), width, height);
}

// U and V each take a quarter of the luma size: 25344 bytes beside 101376 for 352 x 288.
void DrawFlat(uint8_t* picture, const Pattern& pattern, int width, int height) {
    const size_t luma = static_cast<size_t>(width) * height;
    std::memset(picture, pattern.y, luma);
    std::memset(picture + luma, pattern.u, luma / 4);
    std::memset(picture + luma + luma / 4, pattern.v, luma / 4);
}

}  // namespace

void DrawBase(uint8_t* picture, int boardChannel, const Pattern& pattern, int width, int height) {
    if (pattern.kind == PatternKind::Flat)
        DrawFlat(picture, pattern, width, height);
    else
        DrawCard(picture, boardChannel, width, height);
}

// Draws over what is there and erases nothing, so the base must be restored wherever the previous
// bar or strip stood. The strip appears on the card alone, while the bar can cross a flat colour
// too.
void DrawFrameParts(uint8_t* picture, const Pattern& pattern, bool motion, uint32_t frame, int width,
                    int height) {
    if (pattern.kind == PatternKind::Card) {
        for (int cell = 0; cell < kStripCells; ++cell) {
            // Cell 1 carries bit 31 and cell 32 carries bit 0, between the white start cell and
            // the black end cell.
            bool white;
            if (cell == 0)
                white = true;
            else if (cell == kStripCells - 1)
                white = false;
            else
                white = (frame >> (32 - cell)) & 1;
            FillGrey(picture, width, height, kStripLeft + cell * kCellWidth, kCounterFirstRow, kCellWidth,
                     kCounterRows, white ? kWhiteY : kBlackY);
        }
    }
    if (motion) {
        // The product is taken in 64 bits, because frame x 4 overflows 32 bits from frame 2^30 on.
        // At width 352 the position wraps at 336, so frame 83 stands at 332 and frame 84 is back
        // at 0. The width must be greater than the bar's.
        const int left = static_cast<int>((static_cast<uint64_t>(frame) * kBarStep) % (width - kBarWidth));
        FillGrey(picture, width, height, left, kBarMargin, kBarWidth, height - 2 * kBarMargin, kWhiteY);
    }
}

void DrawNoSignal(uint8_t* picture, int width, int height) {
    DrawFlat(picture, Pattern{PatternKind::Flat, kBlackY, kNeutral, kNeutral}, width, height);
}

// Blanks the first two and last two lines. Luma goes to 0, not to the black of 16 used elsewhere,
// and the pair number is also the chroma row the two lines share.
void BlackBorderPairs(uint8_t* picture, int width, int height) {
    uint8_t* planeU = picture + width * height;
    uint8_t* planeV = planeU + (width / 2) * (height / 2);
    for (int pair : {0, height / 2 - 1}) {
        std::memset(picture + static_cast<size_t>(2 * pair) * width, 0, 2 * static_cast<size_t>(width));
        std::memset(planeU + static_cast<size_t>(pair) * (width / 2), kNeutral, width / 2);
        std::memset(planeV + static_cast<size_t>(pair) * (width / 2), kNeutral, width / 2);
    }
}

// Samples one pixel in the middle of each cell, starting at column 44, away from the cell edges.
// The height is not passed in, so the caller must make sure the strip's rows exist. The frame is
// written only on success.
bool ReadCounter(const uint8_t* picture, int width, uint32_t& frame) {
    if (width < kStripLeft + kStripCells * kCellWidth) return false;
    auto cellLuma = [&](int cell) {
        return picture[static_cast<size_t>(kCounterFirstRow + kCounterRows / 2) * width + kStripLeft +
                       cell * kCellWidth + kCellWidth / 2];
    };
    // A no-signal picture fails here, since its first cell is black.
    if (cellLuma(0) != kWhiteY || cellLuma(kStripCells - 1) != kBlackY) return false;
    uint32_t value = 0;
    for (int cell = 1; cell < kStripCells - 1; ++cell) {
        const uint8_t y = cellLuma(cell);
        // Exact values are required, so a strip altered by lossy coding or partly covered is
        // refused and no wrong number comes out of an in-between grey.
        if (y != kWhiteY && y != kBlackY) return false;
        value = value << 1 | (y == kWhiteY ? 1u : 0u);
    }
    frame = value;
    return true;
}

}  // namespace plat::vboard::card
