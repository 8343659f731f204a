#pragma once
// DC and AC prediction of intra blocks and median prediction of motion vectors, as
// ISO/IEC 14496-2 defines them for one quantiser per picture and no video packets.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace codec {

struct MotionVector {
    int x = 0;  // half-sample units
    int y = 0;
    bool operator==(const MotionVector&) const = default;
};

// Prediction of one intra block from its neighbours.
struct IntraPrediction {
    int direction = 0;           // 0: from the left block, 1: from the block above
    int dcLevel = 0;             // predicted quantised DC
    const int16_t* ac = nullptr; // 7 quantised AC values of the first column (left) or row (top); null: zeros
};

// Per picture: the reconstructed DC and the first row and column of every intra block.
class IntraPredictionStore {
public:
    void Reset(int mbWidth, int mbHeight);
    // The macroblock is not intra in this picture (its blocks predict as absent).
    void MarkNotIntra(int mbx, int mby) { intra_[Index(mbx, mby)] = 0; }

    IntraPrediction Predict(int mbx, int mby, int block, int dcScaler) const;
    // Records the final quantised levels (natural order) of an intra block.
    void Store(int mbx, int mby, int block, const int16_t* levels, int dcScaler);

private:
    struct BlockValues {
        int32_t dc;
        int16_t row[7];
        int16_t col[7];
    };
    int Index(int mbx, int mby) const { return mby * mbWidth_ + mbx; }
    const BlockValues* Neighbour(int mbx, int mby, int block) const;

    int mbWidth_ = 0;
    int mbHeight_ = 0;
    std::vector<uint8_t> intra_;
    std::vector<BlockValues> blocks_;  // 6 per macroblock
};

// Scan direction for a predicted block: 0 zigzag without AC prediction, else 1 (alternate
// horizontal, prediction from above) or 2 (alternate vertical, from the left).
inline int ScanDirection(bool acPred, int predictionDirection) {
    return acPred ? (predictionDirection == 1 ? 1 : 2) : 0;
}

// Applies (sign +1) or removes (sign -1) AC prediction on the first row or column of levels.
void ApplyAcPrediction(int16_t* levels, const IntraPrediction& p, int sign);

// Median predictor of the macroblock's vector from the current picture's vectors so far
// (intra and not-coded macroblocks hold zero vectors).
inline MotionVector PredictMotionVector(const MotionVector* vectors, int mbWidth, int mbx, int mby) {
    if (mby == 0) {
        return mbx > 0 ? vectors[mbx - 1] : MotionVector{};
    }
    const auto median = [](int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
    const MotionVector zero{};
    const MotionVector& a = mbx > 0 ? vectors[mby * mbWidth + mbx - 1] : zero;
    const MotionVector& b = vectors[(mby - 1) * mbWidth + mbx];
    const MotionVector& c = mbx + 1 < mbWidth ? vectors[(mby - 1) * mbWidth + mbx + 1] : zero;
    return MotionVector{median(a.x, b.x, c.x), median(a.y, b.y, c.y)};
}

// Vector range of an fcode in half-sample units.
inline int VectorLow(int fcode) { return -(16 << fcode); }
inline int VectorHigh(int fcode) { return (16 << fcode) - 1; }
inline int WrapVector(int v, int fcode) {
    const int range = 32 << fcode;
    if (v < VectorLow(fcode)) v += range;
    if (v > VectorHigh(fcode)) v -= range;
    return v;
}
// Smallest fcode (1..7) whose range holds v.
int FcodeFor(int v);

}  // namespace codec
