#pragma once
// A deterministic moving scene for codec tests and benchmarks: a textured background that
// pans slowly, two textured objects moving in different directions and a gentle brightness
// drift, as planar 4:2:0 pictures in I420 order.
#include <cstdint>
#include <vector>

namespace testkit {

class SyntheticScene {
public:
    SyntheticScene(int width, int height, uint32_t seed = 1);
    // Picture number n (0, 1, 2, ...), width x height x 3 / 2 bytes.
    void Render(int n, uint8_t* picture) const;
    std::vector<uint8_t> Render(int n) const;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_;
    int height_;
    std::vector<uint8_t> texture_;  // 256 x 256 tile of fine detail
};

// A still picture: the scene's picture 0.
std::vector<uint8_t> StillPicture(int width, int height);

}  // namespace testkit
