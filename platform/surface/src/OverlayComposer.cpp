#include "plat/VideoWindow.h"

#include "plat/PixelOps.h"

namespace plat {

void OverlayComposer::Compose(const OverlayFrame& overlay, uint8_t* layer, int32_t pitch, Size size) {
    if (!overlay.shown || !overlay.yv12 || overlay.source.Empty() || overlay.destination.Empty()) return;
    const size_t bytes = static_cast<size_t>(overlay.width) * 4 * overlay.height;
    if (converted_.size() < bytes) converted_.resize(bytes);
    const Yv12Planes planes = Yv12Layout(overlay.yv12, overlay.width, overlay.width, overlay.height);
    ConvertYv12ToXrgb(planes, overlay.source, converted_.data(), overlay.width * 4, rowScratch_);
    StretchXrgbKeyed(converted_.data(), overlay.width * 4, overlay.source, layer, pitch, overlay.destination,
                     {0, 0, size.width, size.height}, PixelOf(overlay.colourKey), columnMap_);
}

}  // namespace plat
