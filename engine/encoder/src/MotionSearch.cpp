#include "encoder/MotionSearch.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "codec/VlcTables.h"
#include "codec/XvidPrimitives.h"
#include "encoder/HalfSampleSad.h"

namespace encoder {

using codec::MotionVector;

namespace {

// A half-sample side is refined only while its whole-sample neighbour costs less than 5/4 of
// the centre's cost.
constexpr uint64_t kHalfSampleLimitNum = 5;
constexpr uint64_t kHalfSampleLimitDen = 4;

// The search prices every candidate with it, so it is kept inline here.
inline int ComponentBits(int difference, int fcode) {
    if (difference == 0) {
        return 1;
    }
    const int code = std::min(((std::abs(difference) - 1) >> (fcode - 1)) + 1, 32);
    return codec::kMotionCode[code].length + 1 + (fcode - 1);
}

// Bits of a vector-difference component by difference, for every fcode: the search prices
// each candidate with two lookups. Differences of vectors within an fcode's range lie within
// twice that range.
class ComponentBitsTable {
public:
    ComponentBitsTable() {
        for (int fcode = 1; fcode <= kMaxFcode; ++fcode) {
            const int reach = Reach(fcode);
            bits_[fcode].resize(static_cast<size_t>(2 * reach + 1));
            for (int d = -reach; d <= reach; ++d) {
                bits_[fcode][static_cast<size_t>(d + reach)] = static_cast<uint8_t>(ComponentBits(d, fcode));
            }
        }
    }
    static int Reach(int fcode) { return 2 * (16 << fcode); }
    // Indexed by difference from -Reach(fcode) to Reach(fcode).
    const uint8_t* Centre(int fcode) const { return bits_[fcode].data() + Reach(fcode); }

private:
    static constexpr int kMaxFcode = 7;
    std::vector<uint8_t> bits_[kMaxFcode + 1];
};

const ComponentBitsTable& VectorBits() {
    static const ComponentBitsTable table;
    return table;
}

}  // namespace

int MotionComponentBits(int difference, int fcode) { return ComponentBits(difference, fcode); }

bool MotionSearch::Allocate(int width, int height) {
    codec::EdgedPicture layout;
    if (!layout.Allocate(width, height)) {
        return false;
    }
    width_ = layout.Width();
    height_ = layout.Height();
    stride_ = layout.LumaStride();
    return true;
}

void MotionSearch::Prepare(const codec::EdgedPicture& reference, int rounding) {
    reference_ = &reference;
    rounding_ = rounding;
}

MotionSearch::Result MotionSearch::Search(const uint8_t* current, int mbx, int mby, MotionVector predictor,
                                          const MotionVector* candidates, int candidateCount, int fcode,
                                          int quantiser, uint32_t enoughSad) {
    const int x0 = mbx * 16;
    const int y0 = mby * 16;
    const int minX = std::max(codec::VectorLow(fcode), 2 * (-16 - x0));
    const int maxX = std::min(codec::VectorHigh(fcode), 2 * (width_ - x0));
    const int minY = std::max(codec::VectorLow(fcode), 2 * (-16 - y0));
    const int maxY = std::min(codec::VectorHigh(fcode), 2 * (height_ - y0));
    const int lambda = quantiser;
    const int reach = ComponentBitsTable::Reach(fcode);
    const uint8_t* bits = VectorBits().Centre(fcode);
    auto vectorCost = [&](int vx, int vy) {
        const int bx = bits[std::clamp(vx - predictor.x, -reach, reach)];
        const int by = bits[std::clamp(vy - predictor.y, -reach, reach)];
        return static_cast<uint32_t>(lambda * (bx + by));
    };
    const uint8_t* origin = reference_->Y() + static_cast<ptrdiff_t>(y0) * stride_ + x0;
    // Every vector costs at least one bit per component; a candidate at that cost with no
    // difference cannot be beaten, as only a strictly lower cost replaces the best.
    const uint32_t unbeatable = static_cast<uint32_t>(2 * lambda);

    uint32_t bestCost = UINT_MAX;
    uint32_t bestSad = UINT_MAX;
    MotionVector best{};
    // The cost at a vector (UINT_MAX outside the range or once nothing can win); a lower one
    // becomes the best.
    auto check = [&](int vx, int vy) {
        if (vx < minX || vx > maxX || vy < minY || vy > maxY || bestCost <= unbeatable) {
            return UINT_MAX;
        }
        const uint8_t* at = origin + static_cast<ptrdiff_t>(vy >> 1) * stride_ + (vx >> 1);
        const int half = ((vx & 1) << 1) | (vy & 1);
        const uint32_t sad = half == 0 ? sad16(current, at, static_cast<uint32_t>(stride_), bestCost)
                                       : HalfSampleSad16(current, at, stride_, half, rounding_);
        const uint32_t cost = sad + vectorCost(vx, vy);
        if (cost < bestCost) {
            bestCost = cost;
            bestSad = sad;
            best = MotionVector{vx, vy};
        }
        return cost;
    };

    // Candidates: zero, the predictor and the neighbours' vectors, each once and as they are,
    // half samples included: where the motion is even the neighbours' vector fits exactly.
    MotionVector tried[6];
    int triedCount = 0;
    auto tryCandidate = [&](MotionVector v) {
        if (std::find(tried, tried + triedCount, v) == tried + triedCount) {
            tried[triedCount++] = v;
            check(v.x, v.y);
        }
    };
    tryCandidate(MotionVector{});
    tryCandidate(predictor);
    for (int i = 0; i < candidateCount && i < 4; ++i) {
        tryCandidate(candidates[i]);
    }
    if (enoughSad > 0 && bestSad <= enoughSad) {
        return Result{best, bestSad};
    }
    // Diamond search in whole-sample steps until the centre is best. The neighbour the centre was
    // reached from is the previous centre: its cost is known and cannot win.
    static constexpr int kStepX[4] = {-2, 2, 0, 0};
    static constexpr int kStepY[4] = {0, 0, -2, 2};
    uint32_t around[4];  // costs left, right, above and below the centre
    int cameFrom = -1;
    uint32_t previousCost = UINT_MAX;
    for (int step = 0; step < 64; ++step) {
        const MotionVector centre = best;
        const uint32_t centreCost = bestCost;
        for (int d = 0; d < 4; ++d) {
            around[d] = d == cameFrom ? previousCost : check(centre.x + kStepX[d], centre.y + kStepY[d]);
        }
        if (best == centre) {
            break;
        }
        for (int d = 0; d < 4; ++d) {
            if (best.x == centre.x + kStepX[d] && best.y == centre.y + kStepY[d]) {
                cameFrom = d ^ 1;
            }
        }
        previousCost = centreCost;
    }
    // Half-sample refinement towards the cheaper whole-sample side in each direction, and the
    // diagonal between them. A half sample costs about the mean of its two whole-sample
    // neighbours, so a side whose neighbour costs much more than the centre seldom wins and is
    // not interpolated; under strong noise the sides it still looks at also give the vectors
    // that code in fewer bytes at equal PSNR.
    const MotionVector centre = best;
    const int dx = around[0] <= around[1] ? -1 : 1;
    const int dy = around[2] <= around[3] ? -1 : 1;
    auto promising = [&](uint32_t neighbour) {
        return kHalfSampleLimitDen * static_cast<uint64_t>(neighbour) <
               kHalfSampleLimitNum * static_cast<uint64_t>(bestCost);
    };
    const bool refineX = promising(std::min(around[0], around[1]));
    const bool refineY = promising(std::min(around[2], around[3]));
    if (refineX) check(centre.x + dx, centre.y);
    if (refineY) check(centre.x, centre.y + dy);
    if (refineX && refineY) check(centre.x + dx, centre.y + dy);
    // An accepted SAD is the whole sum: sad16 only stops early once it reaches the best cost.
    return Result{best, bestSad};
}

}  // namespace encoder
