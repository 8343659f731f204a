/*
 * Draws test pictures by formula. The constructor turns the seed into a noise tile, and Render
 * computes each sample from the picture number, its position and that tile. Rendering changes no
 * state, so pictures can be drawn in any order and repeat exactly for the same size and seed.
 */
#include "testkit/SyntheticScene.h"

#include <algorithm>

namespace testkit {
namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

SyntheticScene::SyntheticScene(int width, int height, uint32_t seed) : width_(width), height_(height) {
    texture_.resize(256 * 256);
    // A linear congruential generator that relies on unsigned wrap-around; its top byte is used
    // because the low bits of such generators repeat quickly.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& t : texture_) {
        x = x * 1664525u + 1013904223u;
        t = static_cast<uint8_t>(x >> 24);
    }
    // Smooth the noise a little so that it looks like surface detail rather than grain.
    std::vector<uint8_t> smooth(texture_.size());
    // Averages each sample with its right and lower neighbours into a second buffer, so that sums
    // use unsmoothed values. The & 255 wraps at the border, which lets the tile repeat without a
    // seam.
    for (int y = 0; y < 256; ++y) {
        for (int c = 0; c < 256; ++c) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) sum += texture_[((y + dy) & 255) * 256 + ((c + dx) & 255)];
            smooth[y * 256 + c] = static_cast<uint8_t>(sum / 4);
        }
    }
    texture_.swap(smooth);
}

void SyntheticScene::Render(int n, uint8_t* picture) const {
    const int w = width_;
    const int h = height_;
    uint8_t* yPlane = picture;
    uint8_t* uPlane = picture + w * h;
    uint8_t* vPlane = uPlane + (w / 2) * (h / 2);
    const int panX = n / 2;           // half a pixel per picture
    // Climbs from 0 to 4 in steps of ten pictures, then drops back to 0 at picture 50.
    const int drift = (n % 50) / 10;  // slow brightness change
    // Object 1 moves right and down, object 2 left; both bounce inside the picture.
    auto bounce = [](int t, int span) {
        // A triangle wave from 0 to span and back: with a span of 200, t = 250 gives 400 - 250 =
        // 150. The span must be above 0, so the picture has to be wider than 120 and higher than
        // 110.
        const int period = 2 * span;
        const int p = t % period;
        return p < span ? p : period - p;
    };
    const int o1x = 20 + bounce(3 * n, w - 120);
    const int o1y = 30 + bounce(2 * n, h - 110);
    const int o2x = w - 90 - bounce(5 * n, w - 120);
    const int o2y = h / 2 - 20 + bounce(n, 40);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int tx = x + panX;
            // The texture is looked up with the panned tx, so it moves with the background.
            int v = 60 + (tx * 90) / w + (y * 50) / h + (texture_[(y & 255) * 256 + (tx & 255)] - 128) / 6 + drift;
            if ((tx / 32 + y / 32) % 2 == 0) v += 25;  // large checker
            const int dx1 = x - o1x, dy1 = y - o1y;
            if (dx1 >= 0 && dx1 < 80 && dy1 >= 0 && dy1 < 64) {
                // Texture coordinates are relative to the object, so the pattern travels with it;
                // the step of 3 makes it finer than the background.
                v = 170 + (texture_[((dy1 * 3) & 255) * 256 + ((dx1 * 3) & 255)] - 128) / 3 + ((dx1 / 8 + dy1 / 8) % 2) * 30;
            }
            const int dx2 = x - o2x, dy2 = y - o2y;
            // Drawn last, so the disc of radius 30 covers object 1 where they meet.
            if (dx2 * dx2 + dy2 * dy2 < 30 * 30) {
                v = 40 + (dx2 + 30) + (texture_[(dy2 & 255) * 256 + (dx2 & 255)] >> 4);
            }
            yPlane[y * w + x] = Clamp(v);
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            int u = 128 + ((x + panX / 2) * 40) / w - 10;
            int v = 128 + (y * 40) / h - 10;
            // Doubling maps the chroma sample to luma coordinates, which keeps the colours under
            // the same shapes.
            const int dx1 = 2 * x - o1x, dy1 = 2 * y - o1y;
            if (dx1 >= 0 && dx1 < 80 && dy1 >= 0 && dy1 < 64) {
                u = 90;
                v = 180;
            }
            const int dx2 = 2 * x - o2x, dy2 = 2 * y - o2y;
            if (dx2 * dx2 + dy2 * dy2 < 30 * 30) {
                u = 170 + dx2 / 4;
                v = 100;
            }
            uPlane[y * (w / 2) + x] = Clamp(u);
            vPlane[y * (w / 2) + x] = Clamp(v);
        }
    }
}

std::vector<uint8_t> SyntheticScene::Render(int n) const {
    std::vector<uint8_t> picture(static_cast<size_t>(width_) * height_ * 3 / 2);
    Render(n, picture.data());
    return picture;
}

std::vector<uint8_t> StillPicture(int width, int height) { return SyntheticScene(width, height).Render(0); }

}  // namespace testkit
