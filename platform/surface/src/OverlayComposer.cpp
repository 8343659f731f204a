/*
 * Stretches the visible overlay part onto the layer's key-coloured pixels, reusing map_ while the
 * rectangles stay the same.
 */
#include "plat/VideoWindow.h"

#include "plat/PixelOps.h"

namespace plat {

void OverlayComposer::Compose(const OverlayFrame& overlay, uint8_t* layer, int32_t pitch, Size size) {
    if (!overlay.shown || !overlay.yv12 || overlay.source.Empty() || overlay.destination.Empty()) return;
    // Odd sizes are rounded down, 721 to 720, because each chroma sample covers 2 x 2 pixels.
    const Rect source = Intersect(overlay.source, {0, 0, overlay.width & ~1, overlay.height & ~1});
    if (!map_.Update(source, overlay.destination, {0, 0, size.width, size.height})) return;
    const Yv12Planes planes = Yv12Layout(overlay.yv12, overlay.width, overlay.width, overlay.height);
    StretchYv12ToXrgbKeyed(planes, 0, 0, map_, map_.Clipped(), layer, pitch, PixelOf(overlay.colourKey), scratch_);
}

}  // namespace plat
