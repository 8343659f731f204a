/*
 * Keeps in memory what a window would show, so that it can be read back or written to a file.
 * Presented frames and overlays are copied and counted under mutex_, which the readers take as
 * well. Direct frames are drawn into direct_ outside the lock and reach frame_ in EndDirectFrame.
 * Composed builds the visible picture from this state.
 */
#include "plat/HeadlessVideoWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>

namespace plat {

HeadlessVideoWindow::HeadlessVideoWindow(Size client, Size screen)
    : client_(client), screen_(screen), layerColour_(kStandardColourKey) {
    frame_.assign(static_cast<size_t>(client.width) * 4 * client.height, 0);
}

Size HeadlessVideoWindow::ClientSize() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return client_;
}

Size HeadlessVideoWindow::ScreenSize() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return screen_;
}

void HeadlessVideoWindow::SetClientSize(Size client) {
    std::lock_guard<std::mutex> guard(mutex_);
    client_ = client;
    // The old picture is dropped and the new one starts out all zero; the overlay is kept.
    frame_.assign(static_cast<size_t>(client.width) * 4 * client.height, 0);
}

void HeadlessVideoWindow::SetLayerColour(ColorRef colour) {
    std::lock_guard<std::mutex> guard(mutex_);
    layerColour_ = colour;
}

void HeadlessVideoWindow::PresentFrame(const PresentedFrame& frame) {
    std::lock_guard<std::mutex> guard(mutex_);
    ++frames_;
    const Rect dst = Intersect(frame.destination, {0, 0, client_.width, client_.height});
    const int32_t pitch = client_.width * 4;
    // Nothing is scaled: a 640 x 480 frame with an 800 x 600 destination fills only 640 x 480 of
    // it.
    const int32_t w = std::min(dst.Width(), frame.width);
    const int32_t h = std::min(dst.Height(), frame.height);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(frame_.data() + static_cast<size_t>(dst.top + y) * pitch + 4 * static_cast<size_t>(dst.left),
                    frame.bgrx + static_cast<ptrdiff_t>(y) * frame.pitch, static_cast<size_t>(w) * 4);
    }
    drawing_ = frame.drawing;
    // Ops are in frame coordinates, so the destination corner is their offset: a point at (10, 10)
    // with the destination at (100, 50) lands on (110, 60). This must follow the pixel copy, which
    // would overwrite it.
    ReplayDisplayList(drawing_, frame_.data(), pitch, client_.width, client_.height, frame.destination.left,
                      frame.destination.top);
}

void HeadlessVideoWindow::OverlayChanged(const OverlayFrame& frame) {
    std::lock_guard<std::mutex> guard(mutex_);
    ++overlayUpdates_;
    // This also copies the caller's pixel pointer, which is valid only during the call and is
    // therefore replaced below.
    overlay_ = frame;
    if (frame.yv12) {
        overlayBits_.assign(frame.yv12, frame.yv12 + static_cast<size_t>(frame.width) * frame.height * 3 / 2);
        overlay_.yv12 = overlayBits_.data();
    } else {
        overlay_.yv12 = nullptr;
    }
}

FrameCanvas HeadlessVideoWindow::BeginDirectFrame(Size size) {
    if (size.width <= 0 || size.height <= 0) return {};
    // No lock is held while the caller draws, so direct_ and directSize_ belong to the display
    // thread until EndDirectFrame. Resizing may move the pixels, which ends the use of an earlier
    // canvas.
    direct_.resize(static_cast<size_t>(size.width) * 4 * size.height);
    directSize_ = size;
    return {direct_.data(), size.width * 4, size.width, size.height};
}

void HeadlessVideoWindow::EndDirectFrame(bool show) {
    if (!show) return;
    std::lock_guard<std::mutex> guard(mutex_);
    ++frames_;
    drawing_.clear();
    if (directSize_.width == client_.width && directSize_.height == client_.height) {
        // Swapping avoids a copy and leaves the previous picture in direct_ as the next canvas's
        // old contents.
        frame_.swap(direct_);
        return;
    }
    // Sizes differ, for instance, after SetClientSize during drawing. Only the shared top-left
    // part is copied: 640 x 480 into a client of 800 x 400 copies 640 x 400.
    const int32_t w = std::min(directSize_.width, client_.width), h = std::min(directSize_.height, client_.height);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(frame_.data() + static_cast<size_t>(y) * client_.width * 4,
                    direct_.data() + static_cast<size_t>(y) * directSize_.width * 4, static_cast<size_t>(w) * 4);
}

std::vector<uint8_t> HeadlessVideoWindow::Composed() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!overlay_.shown) return frame_;
    std::vector<uint8_t> out(static_cast<size_t>(client_.width) * 4 * client_.height);
    // With an overlay shown, the layer is filled with layerColour_ alone and frame_ takes no part.
    // The overlay appears only if that colour equals its key.
    const uint32_t layer = PixelOf(layerColour_);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(out.data());
    std::fill(pixels, pixels + static_cast<size_t>(client_.width) * client_.height, layer);
    composer_.Compose(overlay_, out.data(), client_.width * 4, client_);
    return out;
}

bool HeadlessVideoWindow::DumpPpm(const std::string& path) {
    const std::vector<uint8_t> picture = Composed();
    const Size size = ClientSize();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", size.width, size.height);
    std::vector<uint8_t> row(static_cast<size_t>(size.width) * 3);
    bool ok = true;
    for (int32_t y = 0; y < size.height && ok; ++y) {
        const uint8_t* in = picture.data() + static_cast<size_t>(y) * size.width * 4;
        for (int32_t x = 0; x < size.width; ++x) {
            // PPM wants red first: the bytes 10, 20, 30, 0 are written as 30, 20, 10.
            row[3 * x] = in[4 * x + 2];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x];
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // Closing comes first so that the file is closed even after a failed write; a failed close
    // also counts as failure.
    return std::fclose(f) == 0 && ok;
}

uint64_t HeadlessVideoWindow::FramesPresented() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return frames_;
}

uint64_t HeadlessVideoWindow::OverlayUpdates() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return overlayUpdates_;
}

// The pixel pointer in the result refers to overlayBits_, so it holds only until the next
// OverlayChanged.
OverlayFrame HeadlessVideoWindow::LastOverlay() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return overlay_;
}

DisplayList HeadlessVideoWindow::LastDrawing() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return drawing_;
}

}  // namespace plat
