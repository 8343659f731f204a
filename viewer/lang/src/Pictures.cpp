// The viewer's bitmaps and icons, drawn as small flat pictures: a coloured face, a frame and a
// glyph that tells the button's role. "Down" and "checked" bitmaps are the darker variant.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "LangTexts.h"

namespace kvllang {
namespace {

// GridN stands for N by N cells, so Grid3 goes with the nine-tile layout. None comes first, so a
// zeroed Look draws just the face and the frame.
enum class Glyph { None, Grid1, Grid2, Grid3, Grid4, Up, Down, Left, Right, Plus, Minus, Dot, Ring, Cross, Bar };

struct Look {
    Glyph glyph;
    uint32_t colour;  // 0xRRGGBB
    // Darkens the face alone: Bmp scales the colour by 6/10, while the frame and the glyph keep
    // theirs.
    bool dark;
};

// Looks id up in the icon or the bitmap table, so one number may serve in both without a clash.
// The first match wins, and look is left untouched when false is returned.
bool Known(int id, bool icon, Look* look) {
    // Up/down pairs of the main dialog's buttons and the PTZ buttons; checked/unchecked toggles.
    struct Entry {
        int id;
        Glyph glyph;
        uint32_t colour;
        bool dark;
    };
    static const Entry bitmaps[] = {
        {IDB_LOGIN, Glyph::Ring, 0x3070C0, false},      {IDB_LOGIN_PRESSED, Glyph::Ring, 0x3070C0, true},
        {IDB_OPEN_ALL, Glyph::Grid2, 0x30A050, false},  {IDB_OPEN_ALL_PRESSED, Glyph::Grid2, 0x30A050, true},
        {IDB_CLOSE_ALL, Glyph::Cross, 0xC04040, false}, {IDB_CLOSE_ALL_PRESSED, Glyph::Cross, 0xC04040, true},
        {IDB_RECORD, Glyph::Dot, 0xD03030, false},      {IDB_RECORD_PRESSED, Glyph::Dot, 0xD03030, true},
        {IDB_SNAPSHOT, Glyph::Ring, 0x808080, false},   {IDB_SNAPSHOT_PRESSED, Glyph::Ring, 0x808080, true},
        {IDB_PTZ, Glyph::Plus, 0x9050B0, false},        {IDB_PTZ_PRESSED, Glyph::Plus, 0x9050B0, true},
        {IDB_STORAGE, Glyph::Bar, 0xB08030, false},     {IDB_STORAGE_PRESSED, Glyph::Bar, 0xB08030, true},
        {IDB_PLAYBACK, Glyph::Right, 0x3090A0, false},  {IDB_PLAYBACK_PRESSED, Glyph::Right, 0x3090A0, true},
        {IDB_LAYOUT_1, Glyph::Grid1, 0x506070, false},  {IDB_LAYOUT_4, Glyph::Grid2, 0x506070, false},
        {IDB_LAYOUT_9, Glyph::Grid3, 0x506070, false},  {IDB_LAYOUT_16, Glyph::Grid4, 0x506070, false},
        {IDB_KEY_UP, Glyph::Up, 0x607080, false},       {IDB_KEY_UP_PRESSED, Glyph::Up, 0x607080, true},
        {IDB_KEY_DOWN, Glyph::Down, 0x607080, false},   {IDB_KEY_DOWN_PRESSED, Glyph::Down, 0x607080, true},
        {IDB_KEY_LEFT, Glyph::Left, 0x607080, false},   {IDB_KEY_LEFT_PRESSED, Glyph::Left, 0x607080, true},
        {IDB_KEY_RIGHT, Glyph::Right, 0x607080, false}, {IDB_KEY_RIGHT_PRESSED, Glyph::Right, 0x607080, true},
        {IDB_KEY_IN, Glyph::Plus, 0x607080, false},     {IDB_KEY_IN_PRESSED, Glyph::Plus, 0x607080, true},
        {IDB_KEY_OUT, Glyph::Minus, 0x607080, false},   {IDB_KEY_OUT_PRESSED, Glyph::Minus, 0x607080, true},
        {IDB_AUTO_CHECKED, Glyph::Ring, 0x40A040, true}, {IDB_AUTO, Glyph::Ring, 0x40A040, false},
        {IDB_LAMP_CHECKED, Glyph::Dot, 0xC0A020, true},  {IDB_LAMP, Glyph::Dot, 0xC0A020, false},
        {IDB_WIPER_CHECKED, Glyph::Bar, 0x2080C0, true}, {IDB_WIPER, Glyph::Bar, 0x2080C0, false},
        {IDB_SPARE_CHECKED, Glyph::Cross, 0x808080, true}, {IDB_SPARE, Glyph::Cross, 0x808080, false},
        {IDB_TOOLBOX, Glyph::Grid2, 0x3070C0, false},
    };
    static const Entry icons[] = {
        {IDI_DEVICES_ROOT, Glyph::Grid2, 0x506070, false}, {IDI_STATION, Glyph::Ring, 0x30A050, false},
        {IDI_IDLE, Glyph::Dot, 0x909090, false},           {IDI_SHOWN, Glyph::Dot, 0x30A050, false},
        {IDI_RECORDING, Glyph::Dot, 0xD03030, false},      {IDI_STATION_LOST, Glyph::Cross, 0xC04040, false},
        {IDI_RECORD_ITEM, Glyph::Right, 0x909090, false},  {IDI_RECORDS_ROOT, Glyph::Grid1, 0x506070, false},
        {IDI_HOUR, Glyph::Bar, 0xB08030, false},           {IDI_HOUR_SPARE, Glyph::Bar, 0x3090A0, false},
    };
    // The two tables differ in length and so in type; copying either into a vector gives the
    // conditional one type, and the range-for keeps that temporary alive for the whole loop.
    // KvlResFind caches the pictures it finds, so the copy is made once for each of those, but
    // again for every request of an unknown id.
    for (const auto& e : icon ? std::vector<Entry>(std::begin(icons), std::end(icons))
                              : std::vector<Entry>(std::begin(bitmaps), std::end(bitmaps))) {
        if (e.id == id) {
            *look = {e.glyph, e.colour, e.dark};
            return true;
        }
    }
    return false;
}

// Tells whether the glyph covers a pixel, with x and y counted from the top left and y growing
// downwards. Shapes are measured from the centre and scale with reach: size 32 gives centre 16 and
// reach 10, size 16 gives 8 and 5.
bool GlyphPixel(Glyph glyph, int x, int y, int size) {
    int c = size / 2;
    int dx = x - c, dy = y - c;
    int reach = size / 3;
    // An outlined square set 4 pixels in from each edge, with n - 1 dividing lines each way.
    auto inGrid = [&](int n) {
        int inner = size - 8;
        int gx = x - 4, gy = y - 4;
        if (gx < 0 || gy < 0 || gx >= inner || gy >= inner) return false;
        if (gx == 0 || gy == 0 || gx == inner - 1 || gy == inner - 1) return true;
        // Multiplying before dividing spreads the rounding: an inner width of 24 gives lines at 8
        // and 16 for n = 3, and at 6, 12 and 18 for n = 4.
        for (int k = 1; k < n; ++k)
            if (gx == k * inner / n || gy == k * inner / n) return true;
        return false;
    };
    switch (glyph) {
        case Glyph::None: return false;
        case Glyph::Grid1: return inGrid(1);
        case Glyph::Grid2: return inGrid(2);
        case Glyph::Grid3: return inGrid(3);
        case Glyph::Grid4: return inGrid(4);
        // A triangle that widens by one pixel a side every two rows: with reach 10 it runs from
        // half-width 0 at dy -10 to 7 at dy 5. The row test is needed because -1 / 2 is 0, which
        // would add a stray pixel above the tip.
        case Glyph::Up: return dy >= -reach && dy <= reach / 2 && std::abs(dx) <= (dy + reach) / 2;
        case Glyph::Down: return dy <= reach && dy >= -reach / 2 && std::abs(dx) <= (reach - dy) / 2;
        case Glyph::Left: return dx >= -reach && dx <= reach / 2 && std::abs(dy) <= (dx + reach) / 2;
        case Glyph::Right: return dx <= reach && dx >= -reach / 2 && std::abs(dy) <= (reach - dx) / 2;
        case Glyph::Plus: return (std::abs(dx) <= 1 && std::abs(dy) <= reach) || (std::abs(dy) <= 1 && std::abs(dx) <= reach);
        case Glyph::Minus: return std::abs(dy) <= 1 && std::abs(dx) <= reach;
        case Glyph::Dot: return dx * dx + dy * dy <= reach * reach;
        // Squared distances avoid a root; with reach 10 the band holds values from 64 to 100.
        case Glyph::Ring: {
            int d = dx * dx + dy * dy;
            return d <= reach * reach && d >= (reach - 2) * (reach - 2);
        }
        // Both diagonals, three pixels wide. Bounding dx is enough, as dy can differ from it by
        // one at most.
        case Glyph::Cross: return std::abs(std::abs(dx) - std::abs(dy)) <= 1 && std::abs(dx) <= reach;
        case Glyph::Bar: return std::abs(dy) <= reach / 2 && std::abs(dx) <= reach;
    }
    return false;
}

// BMP fields are little-endian; writing byte by byte keeps the output independent of the host's
// byte order and of struct padding.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 24-bit bottom-up BMP file of size x size.
std::string Bmp(const Look& look, int size) {
    // BMP rows are padded to a multiple of 4 bytes: 20 pixels take 60 bytes as they are, while 21
    // would take 63 and be padded to 64.
    int rowBytes = (size * 3 + 3) & ~3;
    uint32_t imageSize = static_cast<uint32_t>(rowBytes * size);
    std::string out;
    out += "BM";
    // File size, with the 14-byte file header and the 40-byte info header: 3126 for a 32-pixel
    // picture, whose pixels take 3072.
    Put32(out, 14 + 40 + imageSize);
    Put32(out, 0);
    // Offset of the pixels; it must change with the headers' length.
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(size));
    // A positive height declares the rows bottom-up, so it must agree with the row loop below.
    Put32(out, static_cast<uint32_t>(size));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, imageSize);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    int r = (look.colour >> 16) & 0xFF, g = (look.colour >> 8) & 0xFF, b = look.colour & 0xFF;
    // 0x3070C0, that is 48, 112, 192, becomes 28, 67, 115. The product comes first, since 6 / 10
    // alone is 0 in integers.
    if (look.dark) r = r * 6 / 10, g = g * 6 / 10, b = b * 6 / 10;
    // The bottom row is written first, yet row still counts from the top, so GlyphPixel needs no
    // flipping.
    for (int row = size - 1; row >= 0; --row) {
        std::string line;
        for (int x = 0; x < size; ++x) {
            bool frame = x == 0 || row == 0 || x == size - 1 || row == size - 1;
            bool glyph = GlyphPixel(look.glyph, x, row, size);
            // The frame wins over the glyph, and the glyph over the face.
            int pr = frame ? 40 : glyph ? 255 : r, pg = frame ? 40 : glyph ? 255 : g, pb = frame ? 40 : glyph ? 255 : b;
            // Pixels are stored blue, green, red.
            line += static_cast<char>(pb);
            line += static_cast<char>(pg);
            line += static_cast<char>(pr);
        }
        line.resize(static_cast<size_t>(rowBytes), '\0');
        out += line;
    }
    return out;
}

}  // namespace

std::string PictureBmp(int id, bool icon) {
    Look look{};
    if (!Known(id, icon, &look)) return {};
    // Zoom, lens and focus keys are smaller; so is the toolbox picture, as icons are.
    bool small = id == IDB_KEY_OUT || id == IDB_KEY_OUT_PRESSED || id == IDB_KEY_IN || id == IDB_KEY_IN_PRESSED;
    // icon is tested first, so an icon stays at 16 even if its number equals that of a key bitmap.
    int size = icon || id == IDB_TOOLBOX ? 16 : small ? 20 : 32;
    return Bmp(look, size);
}

}  // namespace kvllang
