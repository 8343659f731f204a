/*
 * Spreads a reduced frame rate evenly over a second with bit masks of the pictures to keep, which
 * Tables builds on first use, or BuildFrameRateMasks ahead of it, and FrameKeepMask looks up.
 */
#include "rec/FrameRateMasks.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace rec {
namespace {

constexpr int kNtscRate = 30;
constexpr int kPalRate = 25;

struct MaskTables {
    std::array<uint32_t, kNtscRate + 1> ntsc{};  // index n = n pictures per second
    std::array<uint32_t, kPalRate + 1> pal{};
};

// Picture j goes to N * j / n rounded to the nearest place, halves up: n = 2 of N = 25 sets bits 0
// and 13. For n = 0 the loop does not run, so nothing is divided by zero.
uint32_t BuildMask(int n, int N) {
    uint32_t mask = 0;
    for (int j = 0; j < n; ++j) mask |= 1u << ((n + 2 * N * j) / (2 * n));
    return mask;
}

const MaskTables& Tables() {
    static const MaskTables tables = [] {
        MaskTables t;
        for (int n = 0; n <= kNtscRate; ++n) t.ntsc[static_cast<size_t>(n)] = BuildMask(n, kNtscRate);
        for (int n = 0; n <= kPalRate; ++n) t.pal[static_cast<size_t>(n)] = BuildMask(n, kPalRate);
        return t;
    }();
    return tables;
}

}  // namespace

void BuildFrameRateMasks() { (void)Tables(); }

int ClampFrameRate(int standardRate, int framesPerSecond) { return std::clamp(framesPerSecond, 0, standardRate); }

uint32_t FrameKeepMask(int standardRate, int framesPerSecond) {
    if (framesPerSecond < 0) return kKeepEveryPicture;
    const MaskTables& t = Tables();
    if (standardRate == kNtscRate) return t.ntsc[static_cast<size_t>(std::min(framesPerSecond, kNtscRate))];
    return t.pal[static_cast<size_t>(std::min(framesPerSecond, kPalRate))];
}

// Unlike the mask for 0, which keeps nothing, the rate returned is at least 1.
int RecordedFrameRate(int standardRate, int framesPerSecond) {
    if (framesPerSecond < 0) return standardRate;
    return std::clamp(framesPerSecond, 1, standardRate);
}

}  // namespace rec
