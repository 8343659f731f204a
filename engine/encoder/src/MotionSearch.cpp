#include "encoder/MotionSearch.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "codec/VlcTables.h"
#include "codec/XvidPrimitives.h"

namespace encoder {

using codec::MotionVector;

namespace {

// Half-sample planes are needed where a vector may point: 16 samples around the picture
// plus one for the interpolation.
constexpr int kReach = 17;

}  // namespace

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
    originOffset_ = static_cast<size_t>(codec::kLumaEdge) * stride_ + codec::kLumaEdge;
    const size_t bytes = static_cast<size_t>(stride_) * (height_ + 2 * codec::kLumaEdge);
    halfH_.assign(bytes, 0);
    halfV_.assign(bytes, 0);
    halfHV_.assign(bytes, 0);
    return true;
}

void MotionSearch::Prepare(const codec::EdgedPicture& reference, int rounding) {
    reference_ = &reference;
    const uint8_t* ref = reference.Y();
    uint8_t* h = halfH_.data() + originOffset_;
    uint8_t* v = halfV_.data() + originOffset_;
    uint8_t* hv = halfHV_.data() + originOffset_;
    const int r1 = 1 - rounding;
    const int r2 = 2 - rounding;
    for (int y = -kReach; y < height_ + kReach; ++y) {
        const uint8_t* a = ref + static_cast<ptrdiff_t>(y) * stride_;
        const uint8_t* b = a + stride_;
        const ptrdiff_t row = static_cast<ptrdiff_t>(y) * stride_;
        for (int x = -kReach; x < width_ + kReach; ++x) {
            h[row + x] = static_cast<uint8_t>((a[x] + a[x + 1] + r1) >> 1);
            v[row + x] = static_cast<uint8_t>((a[x] + b[x] + r1) >> 1);
            hv[row + x] = static_cast<uint8_t>((a[x] + a[x + 1] + b[x] + b[x + 1] + r2) >> 2);
        }
    }
}

const uint8_t* MotionSearch::PlaneAt(int vx, int vy, int mbx, int mby) const {
    const ptrdiff_t offset = static_cast<ptrdiff_t>(mby * 16 + (vy >> 1)) * stride_ + mbx * 16 + (vx >> 1);
    switch (((vx & 1) << 1) | (vy & 1)) {
    case 0:
        return reference_->Y() + offset;
    case 1:
        return halfV_.data() + originOffset_ + offset;
    case 2:
        return halfH_.data() + originOffset_ + offset;
    default:
        return halfHV_.data() + originOffset_ + offset;
    }
}

MotionSearch::Result MotionSearch::Search(const uint8_t* current, int mbx, int mby, MotionVector predictor,
                                          const MotionVector* candidates, int candidateCount, int fcode,
                                          int quantiser) const {
    const int x0 = mbx * 16;
    const int y0 = mby * 16;
    const int minX = std::max(codec::VectorLow(fcode), 2 * (-16 - x0));
    const int maxX = std::min(codec::VectorHigh(fcode), 2 * (width_ - x0));
    const int minY = std::max(codec::VectorLow(fcode), 2 * (-16 - y0));
    const int maxY = std::min(codec::VectorHigh(fcode), 2 * (height_ - y0));
    const int lambda = quantiser;

    uint32_t bestCost = UINT_MAX;
    uint32_t bestSad = UINT_MAX;
    MotionVector best{};
    auto check = [&](int vx, int vy) {
        if (vx < minX || vx > maxX || vy < minY || vy > maxY) {
            return false;
        }
        const uint32_t sad = sad16(current, PlaneAt(vx, vy, mbx, mby), static_cast<uint32_t>(stride_), bestCost);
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
    // Report the true SAD of the chosen vector (the early-out SAD may be a lower bound).
    bestSad = sad16(current, PlaneAt(best.x, best.y, mbx, mby), static_cast<uint32_t>(stride_), UINT_MAX);
    return Result{best, bestSad};
}

}  // namespace encoder
