/*
 * Turns one coded picture at a time into an I420 picture. Decode reads the header, decodes each
 * macroblock into current_ with reference_ as the source of prediction, swaps the two and lets
 * WriteOutput choose what to show: the new reference itself or a converted copy. Size, scale and
 * the per-macroblock flags carry over from picture to picture, so pictures must be decoded in
 * stream order. Damaged data does not fail the call: the rest of the picture is filled from the
 * reference. DecoderCall wraps all this in a create, decode and destroy interface.
 */
#include "decoder/PictureDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/BlockCoding.h"
#include "codec/PictureHeader.h"
#include "codec/XvidPrimitives.h"

namespace decoder {

using namespace codec;

namespace {

constexpr int kMaxDimension = 1008;  // 10-bit size fields, whole macroblocks
// Fresh pictures are black rather than zero-filled (which shows as dark green).
constexpr uint8_t kInitialLuma = 0;
constexpr uint8_t kInitialChroma = 128;

// Doubles a w x h plane into a plane of at most outW x outH, repeating the last column and row.
void DoublePlane(uint8_t* out, int outW, int outH, const uint8_t* src, int stride, int w, int h) {
    // Source samples land on even positions and truncated averages between them. With 10, 20 above
    // 30, 40, the first source sample gives 10, 15 over 20, 25. Output beyond the doubled source
    // is left untouched, which WriteOutput provides for.
    for (int y = 0; y < h && 2 * y < outH; ++y) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(y) * stride;
        const uint8_t* next = y + 1 < h ? row + stride : row;
        uint8_t* even = out + static_cast<ptrdiff_t>(2 * y) * outW;
        // An output of odd height, such as the chroma of a picture 90 lines high, has no odd row
        // for its last even one.
        uint8_t* odd = 2 * y + 1 < outH ? even + outW : nullptr;
        for (int x = 0; x < w && 2 * x < outW; ++x) {
            const int x1 = x + 1 < w ? x + 1 : x;
            const int a = row[x], b = row[x1], c = next[x], d = next[x1];
            even[2 * x] = static_cast<uint8_t>(a);
            if (2 * x + 1 < outW) even[2 * x + 1] = static_cast<uint8_t>((a + b) / 2);
            if (odd) {
                odd[2 * x] = static_cast<uint8_t>((a + c) / 2);
                if (2 * x + 1 < outW) odd[2 * x + 1] = static_cast<uint8_t>((a + b + c + d) / 4);
            }
        }
    }
}

}  // namespace

std::unique_ptr<PictureDecoder> PictureDecoder::Create(int width, int height) {
    // The OR has its low bit set when either size is odd, as in 352 | 287. Both must be even
    // because the chroma planes are half as wide and half as high.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || (width | height) & 1) {
        return nullptr;
    }
    EnsureCodecPrimitives();
    std::unique_ptr<PictureDecoder> d(new (std::nothrow) PictureDecoder());
    if (!d) {
        return nullptr;
    }
    // The arrays in Allocate come from plain new, which throws; the catch turns that into null,
    // and d frees whatever was already allocated.
    try {
        if (!d->Allocate(width, height)) {
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return d;
}

bool PictureDecoder::Allocate(int width, int height) {
    width_ = width;
    height_ = height;
    codedWidth_ = width;
    codedHeight_ = height;
    // No edges: the prediction fetches the samples outside the picture itself, and for a size
    // of whole macroblocks the reference is then the output picture as it stands.
    if (!current_.Allocate(width, height, 0) || !reference_.Allocate(width, height, 0)) {
        return false;
    }
    current_.Fill(kInitialLuma, kInitialChroma);
    reference_.Fill(kInitialLuma, kInitialChroma);
    const size_t outSize = I420Size(width, height);
    for (auto& output : outputs_) {
        output.reset(new uint8_t[outSize]);
        // Fills all three planes with the chroma value first, then overwrites the luma plane at
        // the front.
        std::memset(output.get(), kInitialChroma, outSize);
        std::memset(output.get(), kInitialLuma, static_cast<size_t>(width) * height);
    }
    // Gives Output a black picture to return before anything has been decoded.
    output_ = outputs_[0].get();
    // For 352x288 this is 22 * 18 = 396. Decode refuses intra pictures larger than the created
    // size, so later grids fit.
    const int mbCount = current_.Width() / 16 * (current_.Height() / 16);
    vectors_.reset(new MotionVector[static_cast<size_t>(mbCount)]);
    // Zeroed, so the first copy of each macroblock is really made.
    sameAsReference_.reset(new uint8_t[static_cast<size_t>(mbCount)]());
    return true;
}

int64_t PictureDecoder::Decode(const uint8_t* picture, size_t size, int& pictureType, SYSTEMTIME& time) {
    if (!picture || size < kTimeCodePictureSize) {
        return -1;
    }
    // Bits beyond the picture's own length belong to nothing: never read them.
    const uint32_t lengthField = ReadPictureLength(picture);
    // A length field of 500 with 700 bytes received limits reading to 500; a field of 900, or one
    // below the smallest picture, is ignored and all 700 are readable.
    const size_t readable = lengthField >= kTimeCodePictureSize && lengthField < size ? lengthField : size;
    BitReader in(picture, readable);
    PictureHeader h;
    // Starts from the last picture's values, so a field the header reader leaves alone keeps them.
    h.scale = scale_;
    h.notCoded = notCoded_;
    if (!ReadPictureHeader(in, h)) {
        return -1;
    }
    const uint16_t dayOfWeek = time.wDayOfWeek;
    time = h.time;
    time.wDayOfWeek = dayOfWeek;
    notCoded_ = h.notCoded;
    macroblockEndBit_ = 0;
    damaged_ = false;

    const bool inter = h.codingType == kPictureInter;
    if (h.codingType > kPictureInter) {
        return h.length;  // B and sprite pictures never occur; nothing to show
    }
    // Only an intra picture sets the size and scale; inter pictures keep those of the last intra
    // picture, which their reference was decoded with.
    if (!inter) {
        if (h.width <= 0 || h.height <= 0 || h.width > width_ || h.height > height_) {
            return h.length;  // does not fit the created size: not decoded
        }
        codedWidth_ = h.width;
        codedHeight_ = h.height;
        scale_ = h.scale;
    }
    // Returns with the output and pictureType as they were, so the last picture stays on show.
    if (h.notCoded) {
        return h.length;
    }
    if (h.quantiser == 0) {
        return h.length;  // a coded picture always has a quantiser
    }
    // Rounds up to whole macroblocks: a width of 360 needs 23, the last one partly outside the
    // picture.
    mbWidth_ = (codedWidth_ + 15) / 16;
    mbHeight_ = (codedHeight_ + 15) / 16;
    // fcode 0 has no vector range; such pictures hold only zero differences, read as fcode 1.
    const int fcode = std::max(h.fcode, 1);
    DecodeMacroblocks(in, inter, fcode, h.quantiser, IntraDcThreshold(h.intraDcThresholdIndex), h.rounding);
    // Clears the MMX state, without which later x87 floating-point code could go wrong.
    emms();
    current_.ExtendEdges(codedWidth_, codedHeight_);
    // From here reference_ is the picture just decoded, which WriteOutput relies on, and current_
    // is the one before it, to be overwritten by the next Decode.
    std::swap(current_, reference_);
    pictureType = h.codingType + 1;
    WriteOutput(h.chromaFlags);
    return h.length;
}

void PictureDecoder::DecodeMacroblocks(BitReader& in, bool inter, int fcode, int quantiser, int dcThreshold,
                                       int rounding) {
    intraStore_.Reset(mbWidth_, mbHeight_);
    if (!inter) {
        std::fill_n(sameAsReference_.get(), mbWidth_ * mbHeight_, 0);
    }
    const bool dcAsAc = quantiser >= dcThreshold;
    if (inter) {
        // One quantiser holds for the whole picture, so the inter tables are prepared once and not
        // per macroblock.
        dequant_.Prepare(quantiser);
        dcOnly_.Prepare();
    }
    for (int mby = 0; mby < mbHeight_; ++mby) {
        for (int mbx = 0; mbx < mbWidth_; ++mbx) {
            // Once damage is found the position in the bit stream means nothing, so no later
            // macroblock is read.
            if (!damaged_) {
                MacroblockHeader h;
                bool ok = ReadMacroblockHeader(in, inter, fcode, h);
                if (ok) {
                    ok = h.notCoded || h.mbType == kMbTypeInter
                             ? DecodeInterMacroblock(in, mbx, mby, h, fcode, rounding)
                             : DecodeIntraMacroblock(in, mbx, mby, h, quantiser, dcAsAc);
                }
                // A macroblock may appear to decode from bits past the end, so running out counts
                // as damage even after success.
                if (ok && !in.Exhausted()) {
                    continue;
                }
                damaged_ = true;
            }
            // Damaged or truncated data: show the reference for the rest of the picture.
            vectors_[mby * mbWidth_ + mbx] = MotionVector{};
            CopyFromReference(mbx, mby);
        }
    }
    macroblockEndBit_ = damaged_ ? 0 : in.Position();
}

void PictureDecoder::CopyFromReference(int mbx, int mby) {
    uint8_t& same = sameAsReference_[mby * mbWidth_ + mbx];
    // If picture 5 copied this macroblock from picture 4, then after the swap current_ holds 4 and
    // reference_ holds 5, equal here. When picture 6 wants a copy too, the samples are already in
    // place.
    if (!same) {
        PredictMacroblock(reference_, current_, mbx, mby, MotionVector{}, 0);
        same = 1;
    }
}

bool PictureDecoder::DecodeIntraMacroblock(BitReader& in, int mbx, int mby, const MacroblockHeader& h, int q,
                                           bool dcAsAc) {
    vectors_[mby * mbWidth_ + mbx] = MotionVector{};
    sameAsReference_[mby * mbWidth_ + mbx] = 0;
    for (int b = 0; b < 6; ++b) {
        const bool luma = b < 4;
        const int scaler = DcScaler(q, luma);
        // Comes before the read, because the predicted direction selects the order in which the
        // coefficients are scanned.
        const IntraPrediction p = intraStore_.Predict(mbx, mby, b, scaler);
        alignas(16) int16_t levels[64];
        ClearBlock(levels);
        if (!ReadIntraBlock(in, levels, luma, BlockCoded(h.cbp, b), ScanDirection(h.acPred, p.direction), dcAsAc)) {
            return false;
        }
        // Keeps the sum in the 12-bit signed range: 2000 + 100 becomes 2047.
        levels[0] = static_cast<int16_t>(std::clamp(levels[0] + p.dcLevel, -2048, 2047));
        if (h.acPred) {
            ApplyAcPrediction(levels, p, +1);
        }
        // Stored after both predictions are added, since later blocks predict from the final
        // levels.
        intraStore_.Store(mbx, mby, b, levels, scaler);
        uint8_t* dst;
        int stride;
        if (luma) {
            stride = current_.LumaStride();
            // Blocks 0 to 3 run left to right, then down. Block 3 of macroblock (2, 1) starts at
            // row 16 + 8 = 24 and column 32 + 8 = 40.
            dst = current_.Y() + static_cast<ptrdiff_t>(mby * 16 + (b >> 1) * 8) * stride + mbx * 16 + (b & 1) * 8;
        } else {
            stride = current_.ChromaStride();
            dst = (b == 4 ? current_.U() : current_.V()) + static_cast<ptrdiff_t>(mby * 8) * stride + mbx * 8;
        }
        ReconstructIntraBlock(levels, q, luma, dst, stride);
    }
    return true;
}

bool PictureDecoder::DecodeInterMacroblock(BitReader& in, int mbx, int mby, const MacroblockHeader& h, int fcode,
                                           int rounding) {
    MotionVector& stored = vectors_[mby * mbWidth_ + mbx];
    if (h.notCoded) {
        stored = MotionVector{};
        CopyFromReference(mbx, mby);
        return true;
    }
    const MotionVector pred = PredictMotionVector(vectors_.get(), mbWidth_, mbx, mby);
    // The vector is stored as coded, wrapped but not clamped, because later macroblocks predict
    // from it; only the sample fetch uses the clamped one.
    stored = MotionVector{WrapVector(pred.x + h.vectorDifference.x, fcode),
                          WrapVector(pred.y + h.vectorDifference.y, fcode)};
    const MotionVector used = ClampVectorToEdges(stored, mbx, mby, codedWidth_, codedHeight_);
    if ((h.cbp & 63) == 0 && used.x == 0 && used.y == 0) {
        CopyFromReference(mbx, mby);  // a whole-sample prediction at the same place is a copy
        return true;
    }
    // Must precede the prediction: if the block data then proves damaged, the cleared flag lets
    // the caller copy the reference over it.
    sameAsReference_[mby * mbWidth_ + mbx] = 0;
    PredictMacroblock(reference_, current_, mbx, mby, used, rounding);
    const int ls = current_.LumaStride();
    const int cs = current_.ChromaStride();
    uint8_t* const luma = current_.Y() + static_cast<ptrdiff_t>(mby * 16) * ls + mbx * 16;
    const ptrdiff_t chroma = static_cast<ptrdiff_t>(mby * 8) * cs + mbx * 8;
    uint8_t* const destinations[6] = {luma, luma + 8, luma + 8 * ls, luma + 8 * ls + 8, current_.U() + chroma,
                                      current_.V() + chroma};
    alignas(16) int16_t coefficients[6][64];
    int ends[6];
    // All blocks are read before any is added, so a failure leaves only the bare prediction
    // behind.
    if (!ReadInterBlocksDequantised(in, h.cbp, dequant_.ByLevel(), coefficients, ends)) {
        return false;
    }
    // Goes through the set bits from the top, where bit 5 is block 0. A pattern of 34 (100010)
    // gives bit 5, block 0, then bit 1, block 4, the U block. The loop condition keeps zero away
    // from __builtin_clz, which is undefined for it.
    for (unsigned coded = static_cast<unsigned>(h.cbp) & 63; coded != 0;) {
        const int bit = 31 - __builtin_clz(coded);
        coded &= ~(1u << bit);
        const int b = 5 - bit;
        uint8_t* const dst = destinations[b];
        const int stride = b < 4 ? ls : cs;
        // An end of 1 means that only the first coefficient is present, which the shorter DC path
        // may handle; when it declines, the full transform runs.
        if (ends[b] != 1 || !dcOnly_.Add(coefficients[b][0], dst, stride)) {
            AddDequantisedInterBlock(coefficients[b], dst, stride);
        }
    }
    return true;
}

void PictureDecoder::WriteOutput(int chromaFlags) {
    const bool asDecoded = scale_ == 0 && !(chromaFlags & 0xC);
    // The planes must also lie back to back at the created size, since a reader takes the output
    // as one I420 block.
    if (asDecoded && reference_.Packed() && reference_.Width() == width_ && reference_.Height() == height_) {
        // The reference is the output: it stays as it is until the picture after the next one
        // is decoded into it.
        output_ = reference_.Y();
        return;
    }
    // The picture handed out last stays as it is (when it was a reference, the next picture is
    // decoded into the other one); this one is written into an output picture.
    const uint8_t* previous = output_;
    // Picks a buffer other than the one handed out last; when that was a reference, the first
    // buffer is free to use.
    uint8_t* out = outputs_[0].get() == previous ? outputs_[1].get() : outputs_[0].get();
    output_ = out;
    const size_t lumaSize = static_cast<size_t>(width_) * height_;
    const size_t chromaSize = static_cast<size_t>(width_ / 2) * (height_ / 2);
    // Samples this picture does not write keep what the output showed: every sample for scales
    // other than 0 and -3, those beyond a doubled picture smaller than the output.
    const auto doubledCovers = [](int coded, int out) { return 2 * coded >= out && 2 * (coded / 2) >= out / 2; };
    // For a width of 352, a coded 176 doubles to cover it all, while 160 reaches only 320 and
    // leaves columns to be kept.
    const bool writesAll = scale_ == 0 || (scale_ == -3 && doubledCovers(codedWidth_, width_) &&
                                           doubledCovers(codedHeight_, height_));
    // Has to run before the doubling, which then overwrites just the part it covers.
    if (!writesAll) std::memcpy(out, previous, lumaSize + 2 * chromaSize);
    if (scale_ == 0) {
        reference_.CopyToI420(out, width_, height_);
    } else if (scale_ == -3) {
        DoublePlane(out, width_, height_, reference_.Y(), reference_.LumaStride(), codedWidth_, codedHeight_);
        DoublePlane(out + lumaSize, width_ / 2, height_ / 2, reference_.U(), reference_.ChromaStride(),
                    codedWidth_ / 2, codedHeight_ / 2);
        DoublePlane(out + lumaSize + chromaSize, width_ / 2, height_ / 2, reference_.V(),
                    reference_.ChromaStride(), codedWidth_ / 2, codedHeight_ / 2);
    }
    // Doubles the chroma bytes and caps them: 100 becomes 200, 140 becomes 255. It works on the
    // output copy, so the reference used to predict the next picture keeps its decoded values.
    if (chromaFlags & 0xC) {
        for (size_t i = lumaSize; i < lumaSize + 2 * chromaSize; ++i) {
            out[i] = static_cast<uint8_t>(std::min(2 * out[i], 255));
        }
    }
}

int64_t DecoderCall(PictureDecoder** handle, int operation, void* parameters, int* pictureType) {
    if (!handle) {
        return -1;
    }
    switch (operation) {
    case DecoderCreate: {
        auto* p = static_cast<DecoderCreateParams*>(parameters);
        *handle = nullptr;
        if (!p) {
            return -1;
        }
        // Checked here as well as in Create, so that a null from Create can be reported as -2 for
        // memory, apart from -1 for a bad size.
        if (p->width <= 0 || p->height <= 0 || p->width > kMaxDimension || p->height > kMaxDimension ||
            (p->width | p->height) & 1) {
            return -1;
        }
        auto decoder = PictureDecoder::Create(p->width, p->height);
        if (!decoder) {
            return -2;
        }
        *handle = decoder.release();
        // The caller now owns the decoder and must hand it back through the destroy operation.
        return 0;
    }
    case DecoderDestroy:
        // Deleting null does nothing, so destroying twice through one handle returns 0 both times.
        // Output pointers handed out earlier end with the decoder.
        delete *handle;
        *handle = nullptr;
        return 0;
    case DecoderDecode: {
        auto* p = static_cast<DecoderDecodeParams*>(parameters);
        if (!*handle || !p) {
            return -1;
        }
        int unusedType = 0;
        const int64_t result = (*handle)->Decode(p->picture, p->size, pictureType ? *pictureType : unusedType, p->time);
        // Set even when the result is -1: it is then the last picture shown, or the initial black
        // one.
        p->output = (*handle)->Output();
        return result;
    }
    default:
        return -1;
    }
}

}  // namespace decoder
