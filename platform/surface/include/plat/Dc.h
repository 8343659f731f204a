#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plat/Geometry.h"
#include "plat/TextRenderer.h"

namespace plat {

enum class BkMode : int32_t { Transparent = 1, Opaque = 2 };
enum class PenStyle : int32_t { Solid = 0, Null = 5 };

// A handle to a pen, brush or font of a Dc; 0 is no object.
using GdiObject = uint32_t;

// One drawing operation, with the pen, brush and text state it was drawn with resolved, so a
// replay needs no state of its own. Coordinates are pixels of the surface drawn on.
struct DrawOp {
    enum class Kind { Rectangle, FillRect, Text } kind = Kind::Rectangle;
    Rect rect;  // Rectangle: outline of left..right-1 x top..bottom-1; FillRect: the filled area
    bool penVisible = true;
    int32_t penWidth = 1;
    ColorRef penColour = 0;
    bool brushVisible = true;
    ColorRef brushColour = 0;
    int32_t x = 0, y = 0;  // Text: top-left of the text
    std::string text;      // Text: UTF-8
    ColorRef textColour = 0;
    bool opaqueBackground = false;  // Text: fill the text's cells with backgroundColour first
    ColorRef backgroundColour = 0;
    FontSpec font;                  // Text: the font selected when it was drawn
};

using DisplayList = std::vector<DrawOp>;

// A recording device context: the subset of GDI the station draws with. It runs on the display
// thread, where the GUI library may not draw, so it records what it is asked to draw; the list
// travels with the presented frame and the window replays it on its own thread.
// Defaults as GDI's: black one-pixel pen, white brush, opaque background, black text; the
// default font is FontSpec's.
class Dc {
public:
    BkMode SetBkMode(BkMode mode);
    ColorRef SetTextColor(ColorRef colour);
    ColorRef SetBkColor(ColorRef colour);

    GdiObject CreatePen(PenStyle style, int32_t width, ColorRef colour);
    GdiObject CreateSolidBrush(ColorRef colour);
    GdiObject StockNullBrush();
    // A font of a fontconfig family and a GDI height (positive: cell height, negative: em
    // height, 0: the default height).
    GdiObject CreateFont(int32_t height, std::string_view face);
    // Selects a pen, brush or font and returns the previously selected one of that kind (0
    // when it was the default or the handle is unknown, in which case nothing changes).
    GdiObject SelectObject(GdiObject object);
    // False for unknown handles and stock objects. A selected object may be deleted; the DC
    // keeps drawing with what it selected.
    bool DeleteObject(GdiObject object);

    bool TextOut(int32_t x, int32_t y, std::string_view utf8);
    bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool FillRect(const Rect& area, GdiObject brush);

    const DisplayList& Ops() const { return ops_; }
    DisplayList TakeOps();
    void Clear() { ops_.clear(); }

private:
    enum class Kind { Pen, Brush, Font };
    struct Object {
        Kind kind;
        bool visible;
        int32_t width;
        ColorRef colour;
        bool stock;
        FontSpec font;
    };
    struct PenState {
        bool visible = true;
        int32_t width = 1;
        ColorRef colour = 0;
    };
    struct BrushState {
        bool visible = true;
        ColorRef colour = MakeColorRef(255, 255, 255);
    };

    GdiObject Add(const Object& object);

    std::unordered_map<GdiObject, Object> objects_;
    GdiObject nextHandle_ = 1;
    GdiObject nullBrush_ = 0;
    GdiObject selectedPen_ = 0;
    GdiObject selectedBrush_ = 0;
    GdiObject selectedFont_ = 0;
    FontSpec font_;
    PenState pen_;
    BrushState brush_;
    BkMode bkMode_ = BkMode::Opaque;
    ColorRef textColour_ = 0;
    ColorRef bkColour_ = MakeColorRef(255, 255, 255);
    DisplayList ops_;
};

// Software replay of a display list onto 32-bit pixels (blue, green, red, 0), shifted by
// (dx, dy) and clipped to width x height. Rectangles are exact; text is drawn with its font's
// glyphs (see TextRenderer.h), its cells filled first when the background was opaque.
void ReplayDisplayList(const DisplayList& ops, uint8_t* bgrx, int32_t pitch, int32_t width, int32_t height,
                       int32_t dx = 0, int32_t dy = 0);

}  // namespace plat
