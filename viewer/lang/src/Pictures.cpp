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

enum class Glyph { None, Grid1, Grid2, Grid3, Grid4, Up, Down, Left, Right, Plus, Minus, Dot, Ring, Cross, Bar };

struct Look {
    Glyph glyph;
    uint32_t colour;  // 0xRRGGBB
    bool dark;
};

bool Known(int id, bool icon, Look* look) {
    // Up/down pairs of the main dialog's buttons and the PTZ buttons; checked/unchecked toggles.
    struct Entry {
        int id;
        Glyph glyph;
        uint32_t colour;
        bool dark;
    };
    static const Entry bitmaps[] = {
        {219, Glyph::Ring, 0x3070C0, false}, {220, Glyph::Ring, 0x3070C0, true},     // login
        {221, Glyph::Grid2, 0x30A050, false}, {222, Glyph::Grid2, 0x30A050, true},   // open all
        {217, Glyph::Cross, 0xC04040, false}, {218, Glyph::Cross, 0xC04040, true},   // close all
        {271, Glyph::Dot, 0xD03030, false}, {268, Glyph::Dot, 0xD03030, true},       // record
        {249, Glyph::Ring, 0x808080, false}, {224, Glyph::Ring, 0x808080, true},     // snapshot
        {269, Glyph::Plus, 0x9050B0, false}, {270, Glyph::Plus, 0x9050B0, true},     // PTZ
        {277, Glyph::Bar, 0xB08030, false}, {278, Glyph::Bar, 0xB08030, true},       // storage
        {281, Glyph::Right, 0x3090A0, false}, {280, Glyph::Right, 0x3090A0, true},   // playback
        {209, Glyph::Grid1, 0x506070, false}, {211, Glyph::Grid2, 0x506070, false},
        {213, Glyph::Grid3, 0x506070, false}, {215, Glyph::Grid4, 0x506070, false},  // layouts
        {288, Glyph::Up, 0x607080, false}, {289, Glyph::Up, 0x607080, true},
        {296, Glyph::Down, 0x607080, false}, {297, Glyph::Down, 0x607080, true},
        {300, Glyph::Left, 0x607080, false}, {301, Glyph::Left, 0x607080, true},
        {306, Glyph::Right, 0x607080, false}, {307, Glyph::Right, 0x607080, true},
        {298, Glyph::Plus, 0x607080, false}, {299, Glyph::Plus, 0x607080, true},
        {294, Glyph::Minus, 0x607080, false}, {295, Glyph::Minus, 0x607080, true},
        {291, Glyph::Ring, 0x40A040, true}, {290, Glyph::Ring, 0x40A040, false},     // auto
        {303, Glyph::Dot, 0xC0A020, true}, {302, Glyph::Dot, 0xC0A020, false},       // lamp
        {293, Glyph::Bar, 0x2080C0, true}, {292, Glyph::Bar, 0x2080C0, false},       // wiper
        {305, Glyph::Cross, 0x808080, true}, {304, Glyph::Cross, 0x808080, false},   // spare
        {1, Glyph::Grid2, 0x3070C0, false},                                          // toolbox
    };
    static const Entry icons[] = {
        {266, Glyph::Grid2, 0x506070, false}, {263, Glyph::Ring, 0x30A050, false},
        {275, Glyph::Dot, 0x909090, false},   {264, Glyph::Dot, 0x30A050, false},
        {265, Glyph::Dot, 0xD03030, false},   {308, Glyph::Cross, 0xC04040, false},
        {261, Glyph::Right, 0x909090, false}, {262, Glyph::Grid1, 0x506070, false},
        {284, Glyph::Bar, 0xB08030, false},   {285, Glyph::Bar, 0x3090A0, false},
    };
    for (const auto& e : icon ? std::vector<Entry>(std::begin(icons), std::end(icons))
                              : std::vector<Entry>(std::begin(bitmaps), std::end(bitmaps))) {
        if (e.id == id) {
            *look = {e.glyph, e.colour, e.dark};
            return true;
        }
    }
    return false;
}

bool GlyphPixel(Glyph glyph, int x, int y, int size) {
    int c = size / 2;
    int dx = x - c, dy = y - c;
    int reach = size / 3;
    auto inGrid = [&](int n) {
        int inner = size - 8;
        int gx = x - 4, gy = y - 4;
        if (gx < 0 || gy < 0 || gx >= inner || gy >= inner) return false;
        if (gx == 0 || gy == 0 || gx == inner - 1 || gy == inner - 1) return true;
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
        case Glyph::Up: return dy >= -reach && dy <= reach / 2 && std::abs(dx) <= (dy + reach) / 2;
        case Glyph::Down: return dy <= reach && dy >= -reach / 2 && std::abs(dx) <= (reach - dy) / 2;
        case Glyph::Left: return dx >= -reach && dx <= reach / 2 && std::abs(dy) <= (dx + reach) / 2;
        case Glyph::Right: return dx <= reach && dx >= -reach / 2 && std::abs(dy) <= (reach - dx) / 2;
        case Glyph::Plus: return (std::abs(dx) <= 1 && std::abs(dy) <= reach) || (std::abs(dy) <= 1 && std::abs(dx) <= reach);
        case Glyph::Minus: return std::abs(dy) <= 1 && std::abs(dx) <= reach;
        case Glyph::Dot: return dx * dx + dy * dy <= reach * reach;
        case Glyph::Ring: {
            int d = dx * dx + dy * dy;
            return d <= reach * reach && d >= (reach - 2) * (reach - 2);
        }
        case Glyph::Cross: return std::abs(std::abs(dx) - std::abs(dy)) <= 1 && std::abs(dx) <= reach;
        case Glyph::Bar: return std::abs(dy) <= reach / 2 && std::abs(dx) <= reach;
    }
    return false;
}

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 24-bit bottom-up BMP file of size x size.
std::string Bmp(const Look& look, int size) {
    int rowBytes = (size * 3 + 3) & ~3;
    uint32_t imageSize = static_cast<uint32_t>(rowBytes * size);
    std::string out;
    out += "BM";
    Put32(out, 14 + 40 + imageSize);
    Put32(out, 0);
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, imageSize);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    int r = (look.colour >> 16) & 0xFF, g = (look.colour >> 8) & 0xFF, b = look.colour & 0xFF;
    if (look.dark) r = r * 6 / 10, g = g * 6 / 10, b = b * 6 / 10;
    for (int row = size - 1; row >= 0; --row) {
        std::string line;
        for (int x = 0; x < size; ++x) {
            bool frame = x == 0 || row == 0 || x == size - 1 || row == size - 1;
            bool glyph = GlyphPixel(look.glyph, x, row, size);
            int pr = frame ? 40 : glyph ? 255 : r, pg = frame ? 40 : glyph ? 255 : g, pb = frame ? 40 : glyph ? 255 : b;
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
    bool small = id == 294 || id == 295 || id == 298 || id == 299;  // zoom, lens and focus keys
    int size = icon || id == 1 ? 16 : small ? 20 : 32;
    return Bmp(look, size);
}

}  // namespace kvllang
