/*
 * Hands frames and overlay states on through two separate exchanges, frames_ and overlays_.
 * Present and Overlay copy the caller's pixels into a buffer and publish it, while BeginDraw lends
 * out the buffer itself. A BeginDraw that returns a canvas must be followed by EndDraw; one that
 * returns an empty canvas has already ended its write.
 */
#include "plat/FrameExchange.h"

#include <cstring>
#include <new>

namespace plat {
namespace {

bool Resize(std::vector<uint8_t>& bytes, size_t size) {
    try {
        bytes.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool FrameBuffer::CopyFrom(const PresentedFrame& frame) {
    if (!frame.bgrx || frame.width <= 0 || frame.height <= 0) return false;
    const size_t row = static_cast<size_t>(frame.width) * 4;
    bgrx.resize(row * static_cast<size_t>(frame.height));
    // Rows are stored without padding. At width 100 a row is 400 bytes: a pitch of 400 allows a
    // single copy, a pitch of 416 needs one per row.
    if (frame.pitch == static_cast<int32_t>(row)) {
        std::memcpy(bgrx.data(), frame.bgrx, bgrx.size());
    } else {
        for (int32_t y = 0; y < frame.height; ++y)
            std::memcpy(bgrx.data() + row * static_cast<size_t>(y), frame.bgrx + static_cast<ptrdiff_t>(y) * frame.pitch,
                        row);
    }
    width = frame.width;
    height = frame.height;
    destination = frame.destination;
    drawing = frame.drawing;
    return true;
}

void OverlayBuffer::CopyFrom(const OverlayFrame& overlay) {
    frame = overlay;
    if (overlay.shown && overlay.yv12 && overlay.width > 0 && overlay.height > 0) {
        // One luma byte per pixel plus two quarter-size chroma planes: 720 x 480 takes 518400
        // bytes.
        pixels.resize(static_cast<size_t>(overlay.width) * overlay.height * 3 / 2);
        std::memcpy(pixels.data(), overlay.yv12, pixels.size());
        frame.yv12 = pixels.data();
    } else {
        // An overlay without pixels or size is stored as hidden, so a shown one has pixels behind
        // it.
        frame.shown = false;
        frame.yv12 = nullptr;
    }
}

uint64_t PresentedFrames::Present(const PresentedFrame& frame) {
    return frames_.Publish([&](FrameBuffer& buffer) {
        if (!buffer.CopyFrom(frame)) return false;
        buffer.serial = frames_.Published() + 1;
        return true;
    });
}

uint64_t PresentedFrames::Overlay(const OverlayFrame& overlay) {
    return overlays_.Publish([&](OverlayBuffer& buffer) {
        buffer.CopyFrom(overlay);
        buffer.serial = overlays_.Published() + 1;
        return true;
    });
}

FrameCanvas PresentedFrames::BeginDraw(Size size) {
    FrameBuffer& buffer = frames_.BeginWrite();
    if (size.width <= 0 || size.height <= 0 || !Resize(buffer.bgrx, static_cast<size_t>(size.width) * 4 * size.height)) {
        frames_.EndWrite(false);
        return {};
    }
    buffer.width = size.width;
    buffer.height = size.height;
    // The buffer is reused, so the placement and drawing of its earlier frame must be replaced.
    buffer.destination = {0, 0, size.width, size.height};
    buffer.drawing.clear();
    buffer.serial = frames_.Published() + 1;
    return {buffer.bgrx.data(), size.width * 4, size.width, size.height};
}

uint64_t PresentedFrames::EndDraw(bool show) { return frames_.EndWrite(show); }

}  // namespace plat
