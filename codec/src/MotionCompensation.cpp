#include "codec/MotionCompensation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "codec/HalfSampleInterpolation.h"

namespace codec {
namespace {

// A square block of Size samples; fixed-size row copies the compiler turns into vector moves.
template <int Size>
void CopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride) {
    for (int row = 0; row < Size; ++row) {
        std::memcpy(dst + static_cast<ptrdiff_t>(row) * dstStride, src + static_cast<ptrdiff_t>(row) * srcStride, Size);
    }
}

// The prediction of a 16x16 block whose samples start at src (the vector's whole-sample part
// applied): a copy, else the interpolation of the half-sample part.
void PredictLuma(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int halfX, int halfY, int rounding) {
    if (!(halfX | halfY)) {
        CopyRows<16>(dst, dstStride, src, srcStride);
    } else {
        InterpolateHalfSample<16>(dst, dstStride, src, srcStride, halfX, halfY, rounding);
    }
}

// The same for the two 8x8 chroma blocks, which share the vector.
void PredictChroma(uint8_t* dstU, uint8_t* dstV, int dstStride, const uint8_t* srcU, const uint8_t* srcV,
                   int srcStride, int halfX, int halfY, int rounding) {
    if (!(halfX | halfY)) {
        CopyRows<8>(dstU, dstStride, srcU, srcStride);
        CopyRows<8>(dstV, dstStride, srcV, srcStride);
    } else {
        InterpolateHalfSamplePair(dstU, dstV, dstStride, srcU, srcV, srcStride, halfX, halfY, rounding);
    }
}

// Farthest a prediction reads outside the picture: vectors keep the block within 16 samples
// of it, and a half-sample vector reads one more.
constexpr int kLumaReach = 17;
constexpr int kChromaReach = 9;

// True when a Size x Size block whose samples start at (left, top), with half-sample offsets,
// reads only samples of the w x h plane.
template <int Size>
bool ReadsInside(int left, int top, int halfX, int halfY, int w, int h) {
    return left >= 0 && top >= 0 && left + Size + halfX <= w && top + Size + halfY <= h;
}

}  // namespace

void PredictMacroblock(const EdgedPicture& ref, EdgedPicture& dst, int mbx, int mby, MotionVector mv, int rounding) {
    const int ls = ref.LumaStride();
    const ptrdiff_t lumaOffset = static_cast<ptrdiff_t>(mby) * 16 * ls + mbx * 16;
    const int left = mbx * 16 + (mv.x >> 1);
    const int top = mby * 16 + (mv.y >> 1);
    if (ref.LumaEdge() >= kLumaReach || ReadsInside<16>(left, top, mv.x & 1, mv.y & 1, ref.Width(), ref.Height())) {
        PredictLuma(dst.Y() + lumaOffset, ls, ref.Y() + static_cast<ptrdiff_t>(top) * ls + left, ls, mv.x & 1, mv.y & 1,
                    rounding);
    } else {
        PredictFromClamped16(dst.Y() + lumaOffset, ls, ClampedPlane{ref.Y(), ls, ref.Width(), ref.Height()}, left, top,
                             mv.x & 1, mv.y & 1, rounding);
    }

    const MotionVector c = ChromaVector(mv);
    const int cs = ref.ChromaStride();
    const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(mby) * 8 * cs + mbx * 8;
    const int cw = ref.Width() / 2;
    const int ch = ref.Height() / 2;
    const int chromaLeft = mbx * 8 + (c.x >> 1);
    const int chromaTop = mby * 8 + (c.y >> 1);
    if (ref.LumaEdge() / 2 >= kChromaReach || ReadsInside<8>(chromaLeft, chromaTop, c.x & 1, c.y & 1, cw, ch)) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(chromaTop) * cs + chromaLeft;
        PredictChroma(dst.U() + chromaOffset, dst.V() + chromaOffset, cs, ref.U() + at, ref.V() + at, cs, c.x & 1,
                      c.y & 1, rounding);
    } else {
        PredictFromClampedPair(dst.U() + chromaOffset, dst.V() + chromaOffset, cs, ClampedPlane{ref.U(), cs, cw, ch},
                               ClampedPlane{ref.V(), cs, cw, ch}, chromaLeft, chromaTop, c.x & 1, c.y & 1, rounding);
    }
}

}  // namespace codec
