#include "encoder/MotionSearch.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "codec/VlcTables.h"
#include "codec/XvidPrimitives.h"

namespace encoder {

using codec::MotionVector;

int MotionComponentBits(int difference, int fcode) {
    if (difference == 0) {
        return 1;
    }
    const int code = std::min(((std::abs(difference) - 1) >> (fcode - 1)) + 1, 32);
    return codec::kMotionCode[code].length + 1 + (fcode - 1);
}

bool MotionSearch::Allocate(int width, int height) {
    codec::EdgedPicture layout;
    if (!layout.Allocate(width, height)) {
        return false;
    }
    width_ = layout.Width();
    height_ = layout.Height();
    stride_ = layout.LumaStride();
    interpolated_.assign(static_cast<size_t>(stride_) * 16, 0);
    return true;
}

void MotionSearch::Prepare(const codec::EdgedPicture& reference, int rounding) {
    reference_ = &reference;
    rounding_ = rounding;
}

const uint8_t* MotionSearch::BlockAt(int vx, int vy, int mbx, int mby) {
    const uint8_t* at =
        reference_->Y() + static_cast<ptrdiff_t>(mby * 16 + (vy >> 1)) * stride_ + mbx * 16 + (vx >> 1);
    const int half = ((vx & 1) << 1) | (vy & 1);
    if (half == 0) {
        return at;
    }
    XvidInterpolate8x8Fn* interpolate =
        half == 1 ? interpolate8x8_halfpel_v : (half == 2 ? interpolate8x8_halfpel_h : interpolate8x8_halfpel_hv);
    const uint32_t stride = static_cast<uint32_t>(stride_);
    const uint32_t rounding = static_cast<uint32_t>(rounding_);
    for (int b = 0; b < 4; ++b) {
        const ptrdiff_t offset = static_cast<ptrdiff_t>(b >> 1) * 8 * stride_ + (b & 1) * 8;
        interpolate(interpolated_.data() + offset, at + offset, stride, rounding);
    }
    return interpolated_.data();
}

MotionSearch::Result MotionSearch::Search(const uint8_t* current, int mbx, int mby, MotionVector predictor,
                                          const MotionVector* candidates, int candidateCount, int fcode,
                                          int quantiser) {
    const int x0 = mbx * 16;
    const int y0 = mby * 16;
    const int minX = std::max(codec::VectorLow(fcode), 2 * (-16 - x0));
    const int maxX = std::min(codec::VectorHigh(fcode), 2 * (width_ - x0));
    const int minY = std::max(codec::VectorLow(fcode), 2 * (-16 - y0));
    const int maxY = std::min(codec::VectorHigh(fcode), 2 * (height_ - y0));
    const int lambda = quantiser;
    // Every vector costs at least one bit per component; a candidate at that cost with no
    // difference cannot be beaten, as only a strictly lower cost replaces the best.
    const uint32_t unbeatable = static_cast<uint32_t>(2 * lambda);

    uint32_t bestCost = UINT_MAX;
    uint32_t bestSad = UINT_MAX;
    MotionVector best{};
    auto check = [&](int vx, int vy) {
        if (vx < minX || vx > maxX || vy < minY || vy > maxY) {
            return false;
        }
        if (bestCost <= unbeatable) {
            return false;
        }
        const uint32_t sad = sad16(current, BlockAt(vx, vy, mbx, mby), static_cast<uint32_t>(stride_), bestCost);
        const uint32_t cost = sad + static_cast<uint32_t>(lambda * (MotionComponentBits(vx - predictor.x, fcode) +
                                                                    MotionComponentBits(vy - predictor.y, fcode)));
        if (cost < bestCost) {
            bestCost = cost;
            bestSad = sad;
            best = MotionVector{vx, vy};
            return true;
        }
        return false;
    };

    // Whole-sample candidates: zero, the predictor and the neighbours' vectors.
    check(0, 0);
    check(predictor.x & ~1, predictor.y & ~1);
    for (int i = 0; i < candidateCount; ++i) {
        check(candidates[i].x & ~1, candidates[i].y & ~1);
    }
    // Diamond search in whole samples until the centre is best.
    for (int step = 0; step < 64; ++step) {
        const MotionVector centre = best;
        bool moved = check(centre.x - 2, centre.y);
        moved |= check(centre.x + 2, centre.y);
        moved |= check(centre.x, centre.y - 2);
        moved |= check(centre.x, centre.y + 2);
        if (!moved) {
            break;
        }
    }
    // Half-sample refinement around the best whole-sample vector.
    const MotionVector centre = best;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx || dy) {
                check(centre.x + dx, centre.y + dy);
            }
        }
    }
    // An accepted SAD is the whole sum: sad16 only stops early once it reaches the best cost.
    return Result{best, bestSad};
}

}  // namespace encoder
