/*
 * Turns a list of drawing operations into prepared steps that can be painted over many frames.
 * Update compares the list with the stored one and, if it differs, rebuilds the steps: a
 * transparent text becomes a stamp of pixel runs where it can, rectangles become filled areas, and
 * the remaining texts are kept for replay. Draw walks those steps in list order, since later ones
 * cover earlier ones. The steps point to stamps owned by the map, so the two must be rebuilt or
 * cleared together.
 */
#include "render/OsdLayer.h"

#include <algorithm>

#include "plat/TextRenderer.h"

namespace kvl {

// A text as the pixels its glyphs cover: runs along rows, from the text's top left corner.
struct OsdLayer::Stamp {
    // The offsets can be negative, for glyph pixels left of or above the text's corner.
    struct Run {
        int32_t dx, dy, length;
    };
    std::vector<Run> runs;
};

namespace {

// A field that affects drawing must be compared here, or Update would keep stale steps. Fields are
// compared whatever the kind, so an irrelevant difference costs only a rebuild.
bool SameOp(const plat::DrawOp& a, const plat::DrawOp& b) {
    return a.kind == b.kind && a.rect == b.rect && a.penVisible == b.penVisible && a.penWidth == b.penWidth &&
           a.penColour == b.penColour && a.brushVisible == b.brushVisible && a.brushColour == b.brushColour &&
           a.x == b.x && a.y == b.y && a.textColour == b.textColour && a.opaqueBackground == b.opaqueBackground &&
           a.backgroundColour == b.backgroundColour && a.text == b.text && a.font.height == b.font.height &&
           a.font.face == b.font.face;
}

// Judged by colour alone, without regard to size or position, so an empty rectangle counts too.
bool OpDrawsInColour(const plat::DrawOp& op, uint32_t pixel) {
    const auto is = [pixel](plat::ColorRef colour) { return plat::PixelOf(colour) == pixel; };
    switch (op.kind) {
        case plat::DrawOp::Kind::Rectangle:
            return (op.penVisible && is(op.penColour)) || (op.brushVisible && is(op.brushColour));
        case plat::DrawOp::Kind::FillRect: return is(op.brushColour);
        case plat::DrawOp::Kind::Text: return is(op.textColour) || (op.opaqueBackground && is(op.backgroundColour));
    }
    return false;
}

// Colour and position are left out, so one stamp serves the same text in several colours and
// places. The zero bytes keep text, face and height from running together.
std::string StampKey(const plat::DrawOp& op) {
    std::string key = op.text;
    key += '\0';
    key += op.font.face;
    key += '\0';
    key += std::to_string(op.font.height);
    return key;
}

}  // namespace

// The areas a rectangle or a filled area covers, in the order a replay fills them.
void OsdLayer::AddFills(const plat::DrawOp& op, std::vector<Fill>& fills) {
    const auto fill = [&fills](const plat::Rect& area, plat::ColorRef colour) {
        if (!area.Empty()) fills.push_back({area, plat::PixelOf(colour)});
    };
    const plat::Rect& r = op.rect;
    if (op.kind == plat::DrawOp::Kind::FillRect) {
        fill(r, op.brushColour);
        return;
    }
    if (r.Empty()) return;
    if (!op.penVisible) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        if (op.brushVisible) fill({r.left, r.top, r.right - 1, r.bottom - 1}, op.brushColour);
        return;
    }
    // The brush goes first so that the pen bands lie over it. With a rectangle from 10 to 20 both
    // ways and a pen of 2, the inside is 12 to 18 and the bands cover 10 to 12 and 18 to 20, the
    // far edges being exclusive.
    const int32_t w = op.penWidth;
    if (op.brushVisible) fill({r.left + w, r.top + w, r.right - w, r.bottom - w}, op.brushColour);
    fill({r.left, r.top, r.right, r.top + w}, op.penColour);
    fill({r.left, r.bottom - w, r.right, r.bottom}, op.penColour);
    fill({r.left, r.top, r.left + w, r.bottom}, op.penColour);
    fill({r.right - w, r.top, r.right, r.bottom}, op.penColour);
}

// Defined here because the map's unique pointers need the complete Stamp type.
OsdLayer::OsdLayer() = default;
OsdLayer::~OsdLayer() = default;

bool OsdLayer::Update(const plat::DisplayList& ops) {
    // The sizes must match first, because std::equal reads as many elements of the stored list as
    // the new one has.
    if (ops.size() == ops_.size() && std::equal(ops.begin(), ops.end(), ops_.begin(), SameOp)) return false;
    ops_ = ops;
    // StampOf takes back the stamps still in use; the others are freed with this local map on
    // return.
    auto last = std::move(stamps_);
    stamps_.clear();
    steps_.clear();
    for (const plat::DrawOp& op : ops_) {
        if (const Stamp* stamp = StampOf(op, last)) {
            Step step;
            step.stamp = stamp;
            step.x = op.x;
            step.y = op.y;
            step.pixel = plat::PixelOf(op.textColour);
            steps_.push_back(std::move(step));
            continue;
        }
        // Consecutive rectangles share a step, as do consecutive operations replayed.
        const bool fills = op.kind != plat::DrawOp::Kind::Text;
        // A step holds one sort of content, which keeps the drawing order. Two rectangles, an
        // opaque text, a stamped text and another rectangle give four steps.
        if (steps_.empty() || steps_.back().stamp || (fills && !steps_.back().replayed.empty()) ||
            (!fills && !steps_.back().fills.empty()))
            steps_.emplace_back();
        if (fills) {
            AddFills(op, steps_.back().fills);
        } else {
            steps_.back().replayed.push_back(op);
        }
    }
    return true;
}

// Dropping the stored list as well makes the next non-empty one count as new.
void OsdLayer::Clear() {
    ops_.clear();
    steps_.clear();
    stamps_.clear();
}

bool OsdLayer::DrawsInColour(uint32_t pixel) const {
    return std::any_of(ops_.begin(), ops_.end(), [pixel](const plat::DrawOp& op) { return OpDrawsInColour(op, pixel); });
}

// Null for what a stamp cannot stand for: other operations, a text whose cells are filled
// first, and glyphs that reach beyond the margin they are laid out in (replayed instead).
const OsdLayer::Stamp* OsdLayer::StampOf(const plat::DrawOp& op,
                                         std::unordered_map<std::string, std::unique_ptr<Stamp>>& last) {
    if (op.kind != plat::DrawOp::Kind::Text || op.opaqueBackground) return nullptr;
    std::string key = StampKey(op);
    // The entry found may be null: that text is already known to need replaying and is not laid
    // out again.
    if (auto it = stamps_.find(key); it != stamps_.end()) return it->second.get();
    if (auto it = last.find(key); it != last.end()) return stamps_.emplace(std::move(key), std::move(it->second)).first->second.get();

    const plat::Size extent = plat::text::Measure(op.text, op.font);
    // A text of 50 x 12 gets a margin of 16, so it is drawn at (16, 16) in a buffer of 82 x 44.
    const int32_t margin = std::max<int32_t>(extent.height, 16);
    const int32_t width = extent.width + 2 * margin, height = extent.height + 2 * margin;
    scratch_.assign(static_cast<size_t>(width) * height, 0);
    // White on zeroed pixels serves as a mask: non-zero means covered, and Draw supplies the real
    // colour.
    plat::text::Draw(reinterpret_cast<uint8_t*>(scratch_.data()), width * 4, width, height, margin, margin, op.text,
                     op.font, plat::MakeColorRef(255, 255, 255));
    const auto at = [&](int32_t x, int32_t y) { return scratch_[static_cast<size_t>(y) * width + x]; };
    // A covered pixel on the outermost edge means that a glyph may have been cut off.
    bool clipped = false;
    for (int32_t x = 0; x < width && !clipped; ++x) clipped = at(x, 0) || at(x, height - 1);
    for (int32_t y = 0; y < height && !clipped; ++y) clipped = at(0, y) || at(width - 1, y);
    std::unique_ptr<Stamp> stamp;
    if (!clipped) {
        stamp = std::make_unique<Stamp>();
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width;) {
                if (!at(x, y)) {
                    ++x;
                    continue;
                }
                const int32_t start = x;
                while (x < width && at(x, y)) ++x;
                // With a margin of 16, covered pixels 18 to 20 in row 20 become the run {2, 4, 3}.
                stamp->runs.push_back({start - margin, y - margin, x - start});
            }
        }
    }
    // A null stamp is stored too, so that the failed attempt is remembered.
    return stamps_.emplace(std::move(key), std::move(stamp)).first->second.get();
}

void OsdLayer::Draw(uint8_t* bgrx, int32_t pitch, int32_t width, int32_t height) const {
    for (const Step& step : steps_) {
        if (!step.stamp) {
            for (const Fill& fill : step.fills) {
                const plat::Rect area = plat::Intersect(fill.area, {0, 0, width, height});
                if (area.Empty()) continue;
                for (int32_t y = area.top; y < area.bottom; ++y) {
                    auto* row = reinterpret_cast<uint32_t*>(bgrx + static_cast<ptrdiff_t>(y) * pitch);
                    std::fill(row + area.left, row + area.right, fill.pixel);
                }
            }
            if (!step.replayed.empty()) plat::ReplayDisplayList(step.replayed, bgrx, pitch, width, height);
            continue;
        }
        for (const Stamp::Run& run : step.stamp->runs) {
            const int32_t y = step.y + run.dy;
            if (y < 0 || y >= height) continue;
            // A run of 5 pixels starting at x = -2 is cut to columns 0 up to 3, the right end
            // being exclusive.
            const int32_t left = std::max(step.x + run.dx, 0), right = std::min(step.x + run.dx + run.length, width);
            if (left >= right) continue;
            auto* row = reinterpret_cast<uint32_t*>(bgrx + static_cast<ptrdiff_t>(y) * pitch);
            std::fill(row + left, row + right, step.pixel);
        }
    }
}

}  // namespace kvl
