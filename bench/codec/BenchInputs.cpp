/*
 * Builds the bench's picture sequences in memory, before any coding is timed. The camera-like and
 * noisy sequences draw a fixed luma pattern shifted by a pan that grows with the picture number,
 * lay chroma bars over it at half resolution and add noise from a seeded generator. The other two
 * take their pictures from the testkit's scene and from the virtual board. Noise seeds are
 * constants and each sample draws in a fixed order, so a run repeats the same pictures; adding or
 * reordering draws changes every later sample.
 */
#include "BenchInputs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plat/vboard/VirtualBoard.h"
#include "testkit/SyntheticScene.h"

namespace bench {
namespace {

constexpr int kPalStandard = 1;
// Sensor noise: the sum of four uniform values in -kNoiseSpan..kNoiseSpan, roughly Gaussian.
constexpr int kNoiseSpan = 3;
// Strong sensor noise (high gain in the dark): the same sum over -kStrongNoiseSpan..kStrongNoiseSpan,
// halved, a standard deviation of about 5.5 luminance steps.
constexpr int kStrongNoiseSpan = 9;

// A deterministic source of the noise above: the sum of four uniform values, halved.
class Noise {
public:
    explicit Noise(int span, uint32_t seed) : span_(span), seed_(seed) {}
    int operator()() {
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            // A linear congruential step modulo 2^32. The value is taken from the top byte because
            // the low bits of such a generator repeat after short periods.
            seed_ = seed_ * 1664525u + 1013904223u;
            // With span 9 the remainder runs over 0..18, which becomes -9..9; four of these halved
            // stay within -18..18.
            sum += static_cast<int>((seed_ >> 24) % static_cast<uint32_t>(2 * span_ + 1)) - span_;
        }
        return sum / 2;
    }

private:
    int span_;
    uint32_t seed_;
};

// Limits the value instead of letting it wrap: an inverted grid sample of 239 plus noise of 18 is
// 257, which would otherwise turn into 1.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Colour bars over the top half, a luminance ramp and fine grid below, a circle in the middle.
int PatternLuma(int x, int y, int width, int height) {
    static constexpr int kBars[8] = {235, 210, 170, 145, 106, 81, 41, 16};
    if (y < height / 2) {
        // At width 352 each bar is 44 samples wide; the mask keeps the index inside the table.
        return kBars[(x * 8 / width) & 7];
    }
    int v = 16 + (x * 219) / width;
    // Inverts every other 4x4 block in the bottom quarter, giving sharp edges on top of the ramp.
    if ((x / 4 + y / 4) % 2 == 0 && y > height * 3 / 4) {
        v = 255 - v;
    }
    const int dx = x - width / 2;
    const int dy = y - height / 2;
    // Compares squared distances, so no root is needed: 6000 to 6800 is a ring about five samples
    // thick at radius 80. The upper half has already returned, so only the lower arc is drawn.
    if (std::abs(dx * dx + dy * dy - 80 * 80) < 400) {
        v = 235;
    }
    return v;
}

}  // namespace

Sequence SyntheticSequence(int width, int height, int count, int quantiser) {
    Sequence s{"synthetic scene", width, height, quantiser, {}};
    const testkit::SyntheticScene scene(width, height);
    for (int n = 0; n < count; ++n) {
        s.pictures.push_back(scene.Render(n));
    }
    return s;
}

Sequence CameraSequence(int width, int height, int count, int quantiser) {
    Sequence s{"camera-like", width, height, quantiser, {}};
    // Set once per call, outside the picture loop, so the noise runs on from picture to picture
    // but is the same in every run.
    uint32_t seed = 12345;
    auto noise = [&seed] {
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            seed = seed * 1664525u + 1013904223u;
            sum += static_cast<int>((seed >> 24) % (2 * kNoiseSpan + 1)) - kNoiseSpan;
        }
        return sum / 2;
    };
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t chromaSize = lumaSize / 4;
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> picture(lumaSize + 2 * chromaSize);
        // Integer division makes the pan step: pictures 0 to 2 use 0 and picture 3 uses 1, so
        // between steps only the noise changes.
        const int pan = n / 3;  // a third of a sample per picture: a slowly turning camera
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture[static_cast<size_t>(y) * width + x] =
                    Clamp(PatternLuma((x + pan) % width, y, width, height) + noise());
            }
        }
        uint8_t* u = picture.data() + lumaSize;
        uint8_t* v = u + chromaSize;
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                // The chroma column is doubled to its luma position, so the colour bars move
                // together with the luma bars.
                const int bar = (((2 * x + pan) % width) * 8 / width) & 7;
                const size_t at = static_cast<size_t>(y) * (width / 2) + x;
                // Bars 0 to 7 give U values from 72 to 170 before noise; a quarter of the height
                // in chroma rows is the upper half of the picture.
                u[at] = Clamp((y < height / 4 ? 128 + (bar - 4) * 14 : 128) + noise() / 2);
                v[at] = Clamp((y < height / 4 ? 128 - (bar - 4) * 10 : 128) + noise() / 2);
            }
        }
        s.pictures.push_back(std::move(picture));
    }
    return s;
}

Sequence NoisyMotionSequence(int width, int height, int count, int quantiser) {
    Sequence s{std::string("noisy motion ") + (width > 352 ? "4CIF" : "CIF"), width, height, quantiser, {}};
    const testkit::SyntheticScene texture(256, 256, 7);  // its first picture lends the object its surface
    const std::vector<uint8_t> surface = texture.Render(0);
    // One generator serves the whole sequence, so no picture restarts the noise.
    Noise noise(kStrongNoiseSpan, 4242);
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t chromaSize = lumaSize / 4;
    const int objectWidth = width / 4;
    const int objectHeight = height / 3;
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> picture(lumaSize + 2 * chromaSize);
        // The pan, in half samples: 3 across and 1 down per picture.
        const int panX = 3 * n;
        const int panY = n;
        // The object walks left to right at 4 samples per picture and wraps round.
        const int objectX = (4 * n) % (width + objectWidth) - objectWidth;
        const int objectY = height / 3;
        auto luma = [&](int x, int y) {
            // The pattern at half-sample positions is the mean of its two nearest samples.
            const int px = x + panX / 2;
            const int py = y + panY / 2;
            int v = PatternLuma(px % width, py % height, width, height);
            // An odd pan means a half-sample position: picture 1 has panX 3, so column x averages
            // pattern columns x + 1 and x + 2.
            if (panX & 1) v = (v + PatternLuma((px + 1) % width, py % height, width, height) + 1) / 2;
            if (panY & 1) v = (v + PatternLuma(px % width, (py + 1) % height, width, height) + 1) / 2;
            // Position inside the object. At width 352 objectX runs from -88, wholly off the left
            // edge, to 348, and starts over after 110 pictures.
            const int ox = x - objectX;
            const int oy = y - objectY;
            if (ox >= 0 && ox < objectWidth && oy >= 0 && oy < objectHeight) {
                // Indexed from the object's own corner, so the texture travels with it; the
                // remainders repeat the 256x256 surface for larger objects.
                v = surface[static_cast<size_t>(oy % 256) * 256 + static_cast<size_t>(ox % 256)];
            }
            return v;
        };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture[static_cast<size_t>(y) * width + x] = Clamp(luma(x, y) + noise());
            }
        }
        uint8_t* u = picture.data() + lumaSize;
        uint8_t* v = u + chromaSize;
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                // Chroma follows only the whole-sample part of the pan; the half-sample averaging
                // is done for luma alone.
                const int px = 2 * x + panX / 2;
                const int bar = ((px % width) * 8 / width) & 7;
                const bool top = ((2 * y + panY / 2) % height) < height / 2;
                // Doubled coordinates test the object in luma units, so its flat colour covers the
                // same area as its texture.
                const int ox = 2 * x - objectX;
                const int oy = 2 * y - objectY;
                const bool object = ox >= 0 && ox < objectWidth && oy >= 0 && oy < objectHeight;
                const size_t at = static_cast<size_t>(y) * (width / 2) + x;
                u[at] = Clamp((object ? 100 : (top ? 128 + (bar - 4) * 14 : 128)) + noise() / 2);
                v[at] = Clamp((object ? 170 : (top ? 128 - (bar - 4) * 10 : 128)) + noise() / 2);
            }
        }
        s.pictures.push_back(std::move(picture));
    }
    return s;
}

Sequence BoardCardSequence(int count, int quantiser) {
    plat::vboard::DriverConfig config;
    config.boards.push_back(plat::vboard::BoardConfig{});
    plat::vboard::Configure(config);
    Sequence s{"board test card", plat::vboard::PictureWidth(), plat::vboard::PictureHeight(kPalStandard),
               quantiser, {}};
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> picture;
        if (!plat::vboard::ExpectedPicture(0, 0, static_cast<uint32_t>(n), kPalStandard, picture)) {
            // Drops the pictures made so far; the bench's main sees an empty sequence, reports it
            // and exits with 1.
            return Sequence{};
        }
        s.pictures.push_back(std::move(picture));
    }
    return s;
}

}  // namespace bench
