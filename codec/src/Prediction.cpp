/*
 * Predicts the DC and the first row or column of AC levels of intra blocks from blocks already
 * coded around them, and picks the fcode for a motion vector component. Reset prepares the store
 * for a picture size; after that, each block is predicted before it is stored, in block order,
 * because blocks 1 to 3 look at earlier blocks of their own macroblock. ApplyAcPrediction then
 * uses the result of Predict.
 */
#include "codec/Prediction.h"

#include <algorithm>
#include <cstdlib>

namespace codec {
namespace {

int RoundedDivide(int value, int divisor) {
    // Rounds halves away from zero for both signs: 7 / 2 gives 4 and -7 / 2 gives -4.
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

}  // namespace

void IntraPredictionStore::Reset(int mbWidth, int mbHeight) {
    mbWidth_ = mbWidth;
    mbHeight_ = mbHeight;
    intra_.assign(static_cast<size_t>(mbWidth) * mbHeight, 0);
    // Old block values may remain here; the cleared intra_ flags keep Neighbour from returning
    // them.
    blocks_.resize(static_cast<size_t>(mbWidth) * mbHeight * 6);
}

// Neighbour block for block numbers 0..3 (luma, raster order) and 4, 5 (chroma).
// Offsets: left (dx -1), above (dy -1), above-left; resolved to a macroblock and block.
const IntraPredictionStore::BlockValues* IntraPredictionStore::Neighbour(int mbx, int mby, int block) const {
    if (mbx < 0 || mby < 0 || mbx >= mbWidth_ || mby >= mbHeight_ || !intra_[Index(mbx, mby)]) {
        return nullptr;
    }
    return &blocks_[static_cast<size_t>(Index(mbx, mby)) * 6 + block];
}

IntraPrediction IntraPredictionStore::Predict(int mbx, int mby, int block, int dcScaler) const {
    const BlockValues* a;  // left
    const BlockValues* b;  // above-left
    const BlockValues* c;  // above
    switch (block) {
    case 0:
        a = Neighbour(mbx - 1, mby, 1);
        b = Neighbour(mbx - 1, mby - 1, 3);
        c = Neighbour(mbx, mby - 1, 2);
        break;
    case 1:
        a = Neighbour(mbx, mby, 0);
        b = Neighbour(mbx, mby - 1, 2);
        c = Neighbour(mbx, mby - 1, 3);
        break;
    case 2:
        a = Neighbour(mbx - 1, mby, 3);
        b = Neighbour(mbx - 1, mby, 1);
        c = Neighbour(mbx, mby, 0);
        break;
    case 3:
        a = Neighbour(mbx, mby, 2);
        b = Neighbour(mbx, mby, 0);
        c = Neighbour(mbx, mby, 1);
        break;
    default:
        a = Neighbour(mbx - 1, mby, block);
        b = Neighbour(mbx - 1, mby - 1, block);
        c = Neighbour(mbx, mby - 1, block);
        break;
    }
    // A missing neighbour counts as 1024, which is level 128 at a scaler of 8.
    const int fa = a ? a->dc : 1024;
    const int fb = b ? b->dc : 1024;
    const int fc = c ? c->dc : 1024;
    IntraPrediction p;
    // Predicts from above when the DC changes less from above-left to left than from above-left to
    // above. With left 800, above-left 800 and above 1200, 0 < 400 selects above, and a scaler of
    // 8 gives level 150. Ties go to the left.
    if (std::abs(fa - fb) < std::abs(fb - fc)) {
        p.direction = 1;
        p.dcLevel = RoundedDivide(fc, dcScaler);
        p.ac = c ? c->row : nullptr;
    } else {
        p.direction = 0;
        p.dcLevel = RoundedDivide(fa, dcScaler);
        p.ac = a ? a->col : nullptr;
    }
    return p;
}

void IntraPredictionStore::Store(int mbx, int mby, int block, const int16_t* levels, int dcScaler) {
    const int index = Index(mbx, mby);
    intra_[index] = 1;
    BlockValues& v = blocks_[static_cast<size_t>(index) * 6 + block];
    // Kept multiplied by the scaler, so neighbours coded with different scalers can be compared.
    v.dc = levels[0] * dcScaler;
    for (int i = 0; i < 7; ++i) {
        v.row[i] = levels[i + 1];
        v.col[i] = levels[(i + 1) * 8];
    }
}

void ApplyAcPrediction(int16_t* levels, const IntraPrediction& p, int sign) {
    if (!p.ac) {
        return;
    }
    // Direction 1 touches levels 1 to 7, the first row; direction 0 touches 8, 16 up to 56, the
    // first column.
    const int step = p.direction == 1 ? 1 : 8;
    for (int i = 0; i < 7; ++i) {
        const int at = (i + 1) * step;
        // A sign of 1 adds the prediction and -1 takes it away; the clamp prevents wrapping in 16
        // bits.
        const int value = levels[at] + sign * p.ac[i];
        levels[at] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    }
}


// Gives the smallest fcode whose range holds v, or 7 when none below it does.
int FcodeFor(int v) {
    int fcode = 1;
    while (fcode < 7 && (v < VectorLow(fcode) || v > VectorHigh(fcode))) {
        ++fcode;
    }
    return fcode;
}

}  // namespace codec
