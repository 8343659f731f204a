#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plat/VideoWindow.h"

namespace plat {

// A window with no GUI, for tests and benchmarks: it keeps the last presented frame (with its
// drawing replayed in software) and the last overlay, and composes them on request as a panel
// would paint them. Its overlay layer is filled with a colour, by default the standard key
// (kStandardColourKey), as the station fills its panel in the overlay modes.
class HeadlessVideoWindow : public VideoWindow {
public:
    HeadlessVideoWindow(Size client, Size screen);
    explicit HeadlessVideoWindow(Size client) : HeadlessVideoWindow(client, client) {}

    Size ClientSize() const override;
    Size ScreenSize() const override;
    void PresentFrame(const PresentedFrame& frame) override;
    void OverlayChanged(const OverlayFrame& frame) override;
    // A direct frame is drawn into a buffer of the window's own and becomes the last frame.
    FrameCanvas BeginDirectFrame(Size size) override;
    void EndDirectFrame(bool show) override;

    void SetClientSize(Size client);
    void SetLayerColour(ColorRef colour);

    // The picture the window would show now: client-sized, 32-bit blue, green, red, 0 pixels,
    // pitch 4 x width. With a shown overlay it is the layer with the overlay keyed in;
    // otherwise the last frame with its drawing (black before the first).
    std::vector<uint8_t> Composed();
    // Binary PPM (P6) of Composed(); false when the file cannot be written.
    bool DumpPpm(const std::string& path);

    uint64_t FramesPresented() const;
    uint64_t OverlayUpdates() const;
    // The last overlay state; its pixels are the window's copy, valid until the next change.
    OverlayFrame LastOverlay() const;
    DisplayList LastDrawing() const;

private:
    mutable std::mutex mutex_;
    Size client_;
    Size screen_;
    std::vector<uint8_t> frame_;  // client-sized, drawing already replayed
    std::vector<uint8_t> direct_;  // the direct frame being drawn (display thread only)
    Size directSize_;
    DisplayList drawing_;
    OverlayFrame overlay_;
    std::vector<uint8_t> overlayBits_;
    ColorRef layerColour_;
    uint64_t frames_ = 0;
    uint64_t overlayUpdates_ = 0;
    OverlayComposer composer_;
};

}  // namespace plat
