#pragma once
// Motion-compensated prediction of whole macroblocks (one vector for the six blocks) from a
// reference picture, with reference samples outside the picture taken from its nearest edge.
#include <algorithm>

#include "codec/Picture.h"
#include "codec/Prediction.h"

namespace codec {

// Chroma vector of a one-vector macroblock (half-sample units of the chroma plane).
inline MotionVector ChromaVector(MotionVector luma) {
    return MotionVector{(luma.x >> 1) | (luma.x & 1), (luma.y >> 1) | (luma.y & 1)};
}

// Writes the motion-compensated prediction of macroblock (mbx, mby) with vector mv from ref
// into dst (the six 8x8 blocks). The vector must keep the block within 16 samples of the
// picture (ClampVectorToEdges); a reference without edges that wide is read as if it had them.
void PredictMacroblock(const EdgedPicture& ref, EdgedPicture& dst, int mbx, int mby, MotionVector mv, int rounding);

// Limits a vector so that the 16x16 block lies at most 16 samples outside the picture.
inline MotionVector ClampVectorToEdges(MotionVector mv, int mbx, int mby, int width, int height) {
    const int x0 = mbx * 16;
    const int y0 = mby * 16;
    mv.x = std::clamp(mv.x, 2 * (-16 - x0), 2 * (width - x0));
    mv.y = std::clamp(mv.y, 2 * (-16 - y0), 2 * (height - y0));
    return mv;
}

}  // namespace codec
