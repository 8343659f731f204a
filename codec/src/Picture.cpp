/*
 * Keeps a Y, U and V plane in one zeroed buffer, each plane surrounded by a border of spare
 * samples, and moves pictures in and out of it in packed I420 form. Allocate has to succeed first,
 * because the other methods work from the strides, edges and plane pointers it sets. Writing
 * samples leaves the border stale, so ExtendEdges has to follow before anything reads outside the
 * picture. The sizes passed in are not checked against the allocated size, so callers must stay
 * within it.
 */
#include "codec/Picture.h"

#include <cstring>

namespace codec {
namespace {

constexpr size_t kAlignment = 64;

// Replicates the w x h area at `origin` into `left`/`right`/`top`/`bottom` extra samples.
void ExtendPlane(uint8_t* origin, int stride, int w, int h, int left, int right, int top, int bottom) {
    // The OR is zero when no side needs samples, as for a picture without edges whose coded size
    // fills the allocation.
    if ((left | right | top | bottom) == 0) {
        return;
    }
    // Columns go first: the rows copied above and below then already carry their left and right
    // samples, which fills the corners too.
    for (int row = 0; row < h; ++row) {
        uint8_t* line = origin + static_cast<ptrdiff_t>(row) * stride;
        std::memset(line - left, line[0], static_cast<size_t>(left));
        std::memset(line + w, line[w - 1], static_cast<size_t>(right));
    }
    const size_t lineBytes = static_cast<size_t>(left + w + right);
    const uint8_t* first = origin - left;
    const uint8_t* last = origin + static_cast<ptrdiff_t>(h - 1) * stride - left;
    for (int row = 1; row <= top; ++row) {
        std::memcpy(origin - static_cast<ptrdiff_t>(row) * stride - left, first, lineBytes);
    }
    for (int row = 0; row < bottom; ++row) {
        std::memcpy(origin + static_cast<ptrdiff_t>(h + row) * stride - left, last, lineBytes);
    }
}

void CopyPlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h) {
    for (int row = 0; row < h; ++row) {
        std::memcpy(dst + static_cast<ptrdiff_t>(row) * dstStride, src + static_cast<ptrdiff_t>(row) * srcStride,
                    static_cast<size_t>(w));
    }
}

}  // namespace

bool EdgedPicture::Allocate(int width, int height, int lumaEdge) {
    // Rejected before any member changes, so a failed call leaves an earlier allocation usable.
    if (width <= 0 || height <= 0 || lumaEdge < 0) {
        return false;
    }
    lumaEdge_ = lumaEdge;
    chromaEdge_ = lumaEdge / 2;
    // Rounds up to whole 16 x 16 macroblocks: 42 x 22 becomes 48 x 32.
    width_ = (width + 15) & ~15;
    height_ = (height + 15) & ~15;
    lumaStride_ = width_ + 2 * lumaEdge_;
    chromaStride_ = width_ / 2 + 2 * chromaEdge_;
    const size_t lumaBytes = static_cast<size_t>(lumaStride_) * (height_ + 2 * lumaEdge_);
    const size_t chromaBytes = static_cast<size_t>(chromaStride_) * (height_ / 2 + 2 * chromaEdge_);
    // Each of the three alignments below can skip up to 63 bytes, which the 3 * 64 spare bytes
    // cover. Plane pointers from an earlier call are invalid after this.
    storage_.assign(lumaBytes + 2 * chromaBytes + 3 * kAlignment, 0);
    auto align = [](uint8_t* p) {
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + kAlignment - 1) & ~(kAlignment - 1));
    };
    uint8_t* base = align(storage_.data());
    // The aligned address is the corner of the border; the plane pointer sits one edge down and
    // one edge in from it.
    y_ = base + static_cast<size_t>(lumaEdge_) * lumaStride_ + lumaEdge_;
    base = align(base + lumaBytes);
    u_ = base + static_cast<size_t>(chromaEdge_) * chromaStride_ + chromaEdge_;
    base = align(base + chromaBytes);
    v_ = base + static_cast<size_t>(chromaEdge_) * chromaStride_ + chromaEdge_;
    return true;
}

void EdgedPicture::Fill(uint8_t luma, uint8_t chroma) {
    // Steps back from each plane pointer to its border corner, so the border is filled along with
    // the picture.
    const size_t lumaBytes = static_cast<size_t>(lumaStride_) * (height_ + 2 * lumaEdge_);
    const size_t chromaBytes = static_cast<size_t>(chromaStride_) * (height_ / 2 + 2 * chromaEdge_);
    std::memset(y_ - static_cast<size_t>(lumaEdge_) * lumaStride_ - lumaEdge_, luma, lumaBytes);
    std::memset(u_ - static_cast<size_t>(chromaEdge_) * chromaStride_ - chromaEdge_, chroma, chromaBytes);
    std::memset(v_ - static_cast<size_t>(chromaEdge_) * chromaStride_ - chromaEdge_, chroma, chromaBytes);
}

void EdgedPicture::ExtendEdges(int width, int height) {
    // The right and bottom extents also cover the padding between the coded and the allocated
    // size. With 42 x 22 coded in 48 x 32 and no edge, that is 6 columns and 10 rows.
    ExtendPlane(y_, lumaStride_, width, height, lumaEdge_, width_ - width + lumaEdge_, lumaEdge_,
                height_ - height + lumaEdge_);
    const int cw = width / 2;
    const int ch = height / 2;
    ExtendPlane(u_, chromaStride_, cw, ch, chromaEdge_, width_ / 2 - cw + chromaEdge_, chromaEdge_,
                height_ / 2 - ch + chromaEdge_);
    ExtendPlane(v_, chromaStride_, cw, ch, chromaEdge_, width_ / 2 - cw + chromaEdge_, chromaEdge_,
                height_ / 2 - ch + chromaEdge_);
}

bool EdgedPicture::Packed() const {
    // True without edges: rounded planes then take multiples of 64 bytes, so alignment leaves no
    // gap between them.
    return u_ == y_ + static_cast<ptrdiff_t>(lumaStride_) * height_ &&
           v_ == u_ + static_cast<ptrdiff_t>(chromaStride_) * (height_ / 2) && lumaStride_ == width_ &&
           chromaStride_ == width_ / 2;
}

// The source has no row padding. An odd width or height is halved downwards for chroma.
void EdgedPicture::CopyFromI420(const uint8_t* picture, int width, int height) {
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t chromaSize = static_cast<size_t>(width / 2) * (height / 2);
    CopyPlane(y_, lumaStride_, picture, width, width, height);
    CopyPlane(u_, chromaStride_, picture + lumaSize, width / 2, width / 2, height / 2);
    CopyPlane(v_, chromaStride_, picture + lumaSize + chromaSize, width / 2, width / 2, height / 2);
}

void EdgedPicture::CopyToI420(uint8_t* picture, int width, int height) const {
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t chromaSize = static_cast<size_t>(width / 2) * (height / 2);
    CopyPlane(picture, width, y_, lumaStride_, width, height);
    CopyPlane(picture + lumaSize, width / 2, u_, chromaStride_, width / 2, height / 2);
    CopyPlane(picture + lumaSize + chromaSize, width / 2, v_, chromaStride_, width / 2, height / 2);
}

}  // namespace codec
