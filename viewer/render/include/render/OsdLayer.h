#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat/Dc.h"

namespace kvl {

// The on-screen display as it is drawn over each frame. The drawing callback runs every frame
// and nearly always draws what it drew the frame before (the labels change once a second), so
// a new display list is compared with the last one first, and each text is laid out with its
// font only when it first appears: afterwards it is drawn from the runs of pixels it covers.
// Drawn, the layer gives the same pixels as a replay of its list.
class OsdLayer {
public:
    OsdLayer();
    ~OsdLayer();
    OsdLayer(const OsdLayer&) = delete;
    OsdLayer& operator=(const OsdLayer&) = delete;

    // Takes the list drawn this frame; false, with nothing laid out anew, when it is the last one.
    bool Update(const plat::DisplayList& ops);
    void Clear();
    const plat::DisplayList& Ops() const { return ops_; }
    // Whether some operation puts pixels of that colour (blue, green, red, 0) on the screen.
    bool DrawsInColour(uint32_t pixel) const;

    // Onto 32-bit pixels (blue, green, red, 0), clipped to width x height.
    void Draw(uint8_t* bgrx, int32_t pitch, int32_t width, int32_t height) const;

private:
    struct Stamp;
    struct Fill {
        plat::Rect area;
        uint32_t pixel;
    };
    // Operations in their order: a text drawn from its stamp, rectangles as the areas they fill,
    // or texts that have no stamp, replayed.
    struct Step {
        const Stamp* stamp = nullptr;
        int32_t x = 0, y = 0;
        uint32_t pixel = 0;
        std::vector<Fill> fills;
        plat::DisplayList replayed;
    };

    // Rectangles and filled areas only.
    static void AddFills(const plat::DrawOp& op, std::vector<Fill>& fills);
    const Stamp* StampOf(const plat::DrawOp& op, std::unordered_map<std::string, std::unique_ptr<Stamp>>& last);

    plat::DisplayList ops_;
    std::vector<Step> steps_;
    std::unordered_map<std::string, std::unique_ptr<Stamp>> stamps_;  // the texts of ops_
    std::vector<uint32_t> scratch_;
};

}  // namespace kvl
