/*
 * Records drawing calls as a list of ops and replays such a list into 32-bit pixels. The setters
 * and SelectObject change the current colours, pen, brush and font, and each drawing call copies
 * what it needs of them into its op, so later changes do not alter ops already recorded. TakeOps
 * hands the list over, and ReplayDisplayList draws it without needing the Dc that made it.
 */
#include "plat/Dc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace plat {

BkMode Dc::SetBkMode(BkMode mode) {
    const BkMode old = bkMode_;
    bkMode_ = mode;
    return old;
}

ColorRef Dc::SetTextColor(ColorRef colour) {
    const ColorRef old = textColour_;
    textColour_ = colour;
    return old;
}

ColorRef Dc::SetBkColor(ColorRef colour) {
    const ColorRef old = bkColour_;
    bkColour_ = colour;
    return old;
}

// Handles count upwards and are not reused, so the handle of a deleted object stays unknown
// instead of naming a newer one.
GdiObject Dc::Add(const Object& object) {
    const GdiObject handle = nextHandle_++;
    objects_.emplace(handle, object);
    return handle;
}

GdiObject Dc::CreatePen(PenStyle style, int32_t width, ColorRef colour) {
    // A width of 0 becomes 1, so a visible pen draws at least one pixel. Styles other than Null
    // all end up as the same solid outline.
    return Add({Kind::Pen, style != PenStyle::Null, std::max<int32_t>(width, 1), colour, false, {}});
}

GdiObject Dc::CreateSolidBrush(ColorRef colour) { return Add({Kind::Brush, true, 0, colour, false, {}}); }

GdiObject Dc::StockNullBrush() {
    // Made on first use and shared afterwards; its stock flag makes DeleteObject refuse it.
    if (nullBrush_ == 0) nullBrush_ = Add({Kind::Brush, false, 0, 0, true, {}});
    return nullBrush_;
}

GdiObject Dc::CreateFont(int32_t height, std::string_view face) {
    FontSpec font;
    // An empty face or a height of 0 keeps the default of FontSpec.
    if (!face.empty()) font.face.assign(face);
    if (height != 0) font.height = height;
    return Add({Kind::Font, true, 0, 0, false, std::move(font)});
}

// Returns the handle selected before for the same kind of object, so a caller can restore it. An
// unknown handle gives 0 and changes nothing.
GdiObject Dc::SelectObject(GdiObject object) {
    const auto it = objects_.find(object);
    if (it == objects_.end()) return 0;
    const Object& o = it->second;
    if (o.kind == Kind::Font) {
        const GdiObject old = selectedFont_;
        selectedFont_ = object;
        font_ = o.font;
        return old;
    }
    if (o.kind == Kind::Pen) {
        const GdiObject old = selectedPen_;
        selectedPen_ = object;
        // The attributes are copied out of the table, so deleting a selected pen does not affect
        // drawing with it.
        pen_ = {o.visible, o.width, o.colour};
        return old;
    }
    const GdiObject old = selectedBrush_;
    selectedBrush_ = object;
    brush_ = {o.visible, o.colour};
    return old;
}

bool Dc::DeleteObject(GdiObject object) {
    const auto it = objects_.find(object);
    if (it == objects_.end() || it->second.stock) return false;
    objects_.erase(it);
    return true;
}

bool Dc::TextOut(int32_t x, int32_t y, std::string_view utf8) {
    DrawOp op;
    op.kind = DrawOp::Kind::Text;
    op.x = x;
    op.y = y;
    // The op needs its own text, because the view may point at storage that is gone by the time of
    // the replay.
    op.text.assign(utf8);
    op.textColour = textColour_;
    op.opaqueBackground = bkMode_ == BkMode::Opaque;
    op.backgroundColour = bkColour_;
    op.font = font_;
    ops_.push_back(std::move(op));
    return true;
}

bool Dc::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DrawOp op;
    op.kind = DrawOp::Kind::Rectangle;
    op.rect = {left, top, right, bottom};
    op.penVisible = pen_.visible;
    op.penWidth = pen_.width;
    op.penColour = pen_.colour;
    op.brushVisible = brush_.visible;
    op.brushColour = brush_.colour;
    ops_.push_back(std::move(op));
    return true;
}

bool Dc::FillRect(const Rect& area, GdiObject brush) {
    const auto it = objects_.find(brush);
    if (it == objects_.end() || it->second.kind != Kind::Brush) return false;
    // An invisible brush counts as success but leaves no op behind.
    if (!it->second.visible) return true;
    DrawOp op;
    op.kind = DrawOp::Kind::FillRect;
    op.rect = area;
    op.penVisible = false;
    op.brushColour = it->second.colour;
    ops_.push_back(std::move(op));
    return true;
}

// The swap empties the recorder without copying ops; colours and selected objects stay for the
// next list.
DisplayList Dc::TakeOps() {
    DisplayList out;
    out.swap(ops_);
    return out;
}

namespace {

// The pixels a display list is replayed into, and where its origin lies in them.
struct Canvas {
    uint8_t* bits;
    int32_t pitch;
    int32_t width;
    int32_t height;
    int32_t dx = 0, dy = 0;

    // Moves the rectangle by the canvas offset, then clips it; right and bottom are exclusive.
    // With dx = 10 on a canvas 100 wide, columns 85 to 95 become 95 to 105 and are cut to 95 to
    // 100.
    void Fill(Rect r, ColorRef colour) const {
        r = Intersect({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, {0, 0, width, height});
        if (r.Empty()) return;
        const uint32_t pixel = PixelOf(colour);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * pitch);
            std::fill(row + r.left, row + r.right, pixel);
        }
    }
};

void DrawText(const Canvas& canvas, const DrawOp& op) {
    // The background goes first or it would cover the text. Fill adds the canvas offset itself,
    // while text::Draw must be given shifted coordinates.
    if (op.opaqueBackground) {
        const Size extent = text::Measure(op.text, op.font);
        canvas.Fill({op.x, op.y, op.x + extent.width, op.y + extent.height}, op.backgroundColour);
    }
    text::Draw(canvas.bits, canvas.pitch, canvas.width, canvas.height, op.x + canvas.dx, op.y + canvas.dy, op.text,
               op.font, op.textColour);
}

void DrawRectangle(const Canvas& canvas, const DrawOp& op) {
    const Rect& r = op.rect;
    if (r.Empty()) return;
    if (!op.penVisible) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        if (op.brushVisible) canvas.Fill({r.left, r.top, r.right - 1, r.bottom - 1}, op.brushColour);
        return;
    }
    // The outline grows inwards from the rectangle's edges. For 0, 0, 10, 10 and width 2 the brush
    // fills 2 to 8 both ways, and the bottom strip covers rows 8 and 9.
    const int32_t w = op.penWidth;
    if (op.brushVisible) canvas.Fill({r.left + w, r.top + w, r.right - w, r.bottom - w}, op.brushColour);
    canvas.Fill({r.left, r.top, r.right, r.top + w}, op.penColour);
    canvas.Fill({r.left, r.bottom - w, r.right, r.bottom}, op.penColour);
    canvas.Fill({r.left, r.top, r.left + w, r.bottom}, op.penColour);
    canvas.Fill({r.right - w, r.top, r.right, r.bottom}, op.penColour);
}

}  // namespace

void ReplayDisplayList(const DisplayList& ops, uint8_t* bgrx, int32_t pitch, int32_t width, int32_t height,
                       int32_t dx, int32_t dy) {
    // The ops are replayed as they stand (their texts are not copied each frame); the canvas
    // moves them by the offset.
    const Canvas canvas{bgrx, pitch, width, height, dx, dy};
    // Order matters: a later op paints over an earlier one.
    for (const DrawOp& op : ops) {
        switch (op.kind) {
            case DrawOp::Kind::Rectangle: DrawRectangle(canvas, op); break;
            case DrawOp::Kind::FillRect: canvas.Fill(op.rect, op.brushColour); break;
            case DrawOp::Kind::Text: DrawText(canvas, op); break;
        }
    }
}

}  // namespace plat
