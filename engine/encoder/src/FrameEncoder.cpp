/*
 * Codes pictures for one stream, from a raw source picture to a finished bitstream, and offers the
 * same through a handle-and-operation call. Encode settles the source planes, the motion result
 * and how a lost signal is treated, then CodePicture writes an intra or inter picture. Inter
 * pictures run in two passes over the macroblocks: a motion search whose vectors fix the header's
 * fcode, then the coding itself. Reconstruction goes into current_, which is swapped with
 * reference_ once a picture succeeds. Rounding, fcode, previous vectors and previous SADs also
 * carry over between pictures, and a failed attempt leaves them unchanged so that the picture can
 * be coded again.
 */
#include "encoder/FrameEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/BlockCoding.h"
#include "codec/MacroblockSyntax.h"
#include "codec/VlcTables.h"
#include "codec/PictureHeader.h"
#include "codec/XvidPrimitives.h"
#include "encoder/MotionDetection.h"
#include "encoder/NoVideoStore.h"

namespace encoder {

using namespace codec;

namespace {

constexpr int kMaxDimension = 1008;
// UpdateFcode raises fcode_ only from 5 or below, so this is where it stops.
constexpr int kMaxFcode = 6;
// A macroblock is coded intra when its deviation from its own mean undercuts the best
// prediction's error by this much.
constexpr uint32_t kIntraBias = 512;
// An inter block whose residual sums to less than this many absolute differences per
// quantiser step is taken as zero without its transform. Such a residual is sensor noise or a
// faint pattern that nearly always quantises to nothing; where it would not, the one small
// level it could give is not worth the transform of every noisy block.
constexpr uint32_t kSkipSadPerQuantiser = 20;
// The search stops at a candidate whose SAD is within this of the least SAD its neighbours
// (left, above, above right, and the same place in the previous picture) ended at: their
// vectors already fit about as well as anything near them can.
constexpr uint32_t kNeighbourSadMargin = 32;
// An inter block whose levels sum to at most this, none of them at DC or the first AC
// position of either direction, may be left uncoded (see NotWorthCoding).
constexpr int kEliminatedLevelSum = 3;
// The rate-distortion trade of that decision: squared error worth one bit, per quantiser
// squared. Sensor noise gives many lone high-frequency levels whose long codes buy little.
constexpr double kErrorPerBitPerSquaredQuantiser = 1.2;

// Bit i set where levels[i] is not zero, and the sum of the level magnitudes.
uint64_t NonzeroLevels(const int16_t* levels, int& magnitudeSum) {
#if defined(__SSE2__)
    // The aligned loads below need levels to start on a 16-byte boundary.
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    uint64_t mask = 0;
    for (int k = 0; k < 64; k += 16) {
        const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(levels + k));
        const __m128i second = _mm_load_si128(reinterpret_cast<const __m128i*>(levels + k + 8));
        // Comparing with zero gives all ones where a level is zero, so the packed byte mask marks
        // zeros and is inverted before it is shifted into place. In the second group (k = 16), a
        // nonzero levels[18] sets bit 2 of the 16 and ends up as bit 18.
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(first, zero), _mm_cmpeq_epi16(second, zero));
        mask |= static_cast<uint64_t>(~static_cast<unsigned>(_mm_movemask_epi8(zeros)) & 0xFFFFu) << k;
        // |x| as max(x, -x); the sums of pairs in 32 bits cannot overflow.
        const __m128i a = _mm_max_epi16(first, _mm_sub_epi16(zero, first));
        const __m128i b = _mm_max_epi16(second, _mm_sub_epi16(zero, second));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_add_epi16(a, b), _mm_set1_epi16(1)));
    }
    // Folds the four 32-bit partial sums into the lowest one.
    sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
    sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
    magnitudeSum = _mm_cvtsi128_si32(sum);
    return mask;
#else
    uint64_t mask = 0;
    magnitudeSum = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= static_cast<uint64_t>(levels[i] != 0) << i;
        magnitudeSum += std::abs(levels[i]);
    }
    return mask;
#endif
}

// True when coding the block's few small levels would remove less squared error than the bits
// they take are worth at this quantiser.
bool NotWorthCoding(const int16_t* levels, const int16_t* coefficients, int q) {
    // Indexes 0, 1 and 8 are DC, the first horizontal and the first vertical AC position; a level
    // there keeps the block without further work.
    if (levels[0] != 0 || levels[1] != 0 || levels[8] != 0) {
        return false;
    }
    int sum = 0;
    uint64_t nonzero = NonzeroLevels(levels, sum);
    if (sum > kEliminatedLevelSum) {
        return false;
    }
    // H.263 inverse quantisation restores a level L as 2q|L| plus q (odd q) or q - 1 (even q).
    const int offset = (q & 1) ? q : q - 1;
    double removedError = 0;
    // Visits the set bits from the lowest up, clearing each after use. The sum test above leaves
    // at most three of them.
    while (nonzero) {
        const int i = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        const double c = std::abs(coefficients[i]);
        const double restored = 2 * q * std::abs(levels[i]) + offset;
        // Error left if the level is dropped, less the error left if it is coded. At q = 4 a level
        // of 1 restores to 2 * 4 + 3 = 11, so a coefficient of 12 gives 144 - 1 = 143. One bit is
        // then worth 1.2 * 16 = 19.2, so that lone level is kept at 7 bits (134.4) and dropped at
        // 8 (153.6).
        removedError += c * c - (c - restored) * (c - restored);
    }
    const int bits = CoefficientBits(levels, kZigzagScan, 0, false);
    return removedError < kErrorPerBitPerSquaredQuantiser * q * q * bits;
}

}  // namespace

FrameEncoder::FrameEncoder(int width, int height, int codecId)
    : width_(width), height_(height), codecId_(codecId), mbWidth_(width / 16), mbHeight_(height / 16) {}

// The no-video store is shared by the whole process, so just the encoder with id 0 empties it;
// destroying another leaves the picture for the remaining channels. After the clearing, the next
// intra request on a lost signal codes and stores a new one.
FrameEncoder::~FrameEncoder() {
    if (codecId_ == 0) {
        NoVideoStore::Instance().Clear();
    }
}

std::unique_ptr<FrameEncoder> FrameEncoder::Create(int width, int height, int codecId) {
    // Sizes must be whole macroblocks, since the constructor divides by 16 and the coding loops
    // visit no partial ones.
    if (width < 16 || height < 16 || width > kMaxDimension || height > kMaxDimension || width % 16 || height % 16) {
        return nullptr;
    }
    EnsureCodecPrimitives();
    std::unique_ptr<FrameEncoder> e(new (std::nothrow) FrameEncoder(width, height, codecId));
    if (!e) {
        return nullptr;
    }
    // The vectors in Allocate throw when memory runs out while the pictures report false. Both
    // become a null result here, and the unique_ptr releases what was already allocated.
    try {
        if (!e->Allocate()) {
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return e;
}

bool FrameEncoder::Allocate() {
    input_.assign(I420Size(width_, height_), 0);
    motionReference_.assign(static_cast<size_t>(width_) * height_, 0);
    if (!current_.Allocate(width_, height_) || !reference_.Allocate(width_, height_) ||
        !source_.Allocate(width_, height_) || !search_.Allocate(width_, height_)) {
        return false;
    }
    const size_t mbCount = static_cast<size_t>(mbWidth_) * mbHeight_;
    vectors_.assign(mbCount, MotionVector{});
    searchVectors_.assign(mbCount, MotionVector{});
    previousVectors_.assign(mbCount, MotionVector{});
    // UINT32_MAX stands for no SAD known yet; EstimateMotion turns it into a search without an
    // early stop.
    searchSads_.assign(mbCount, UINT32_MAX);
    previousSads_.assign(mbCount, UINT32_MAX);
    intraModes_.assign(mbCount, 0);
    intraStore_.Reset(mbWidth_, mbHeight_);
    return true;
}

// Sets view_, the planes that the rest of the encoder reads. Caller planes are used in place when
// their layout fits and otherwise copied row by row into source_; without caller planes the
// picture comes from input_, or is already in source_ when inputEdged is set.
void FrameEncoder::ChooseSource(const EncodeParams& p) {
    const SourcePlanes& s = p.source;
    auto aligned = [](const uint8_t* plane) { return reinterpret_cast<uintptr_t>(plane) % 16 == 0; };
    // Both strides must equal the encoder's own because CodeInterMacroblock applies one stride and
    // one offset to the source and to the reconstruction alike.
    if (s.y != nullptr && s.lumaStride == source_.LumaStride() && s.chromaStride == source_.ChromaStride() &&
        aligned(s.y) && aligned(s.u) && aligned(s.v)) {
        // view_ borrows the caller's memory here, so the planes must stay valid and unchanged
        // until Encode returns.
        view_ = s;
        return;
    }
    if (s.y != nullptr) {
        for (int row = 0; row < height_; ++row) {
            std::memcpy(source_.Y() + static_cast<ptrdiff_t>(row) * source_.LumaStride(),
                        s.y + static_cast<ptrdiff_t>(row) * s.lumaStride, static_cast<size_t>(width_));
        }
        for (int row = 0; row < height_ / 2; ++row) {
            std::memcpy(source_.U() + static_cast<ptrdiff_t>(row) * source_.ChromaStride(),
                        s.u + static_cast<ptrdiff_t>(row) * s.chromaStride, static_cast<size_t>(width_ / 2));
            std::memcpy(source_.V() + static_cast<ptrdiff_t>(row) * source_.ChromaStride(),
                        s.v + static_cast<ptrdiff_t>(row) * s.chromaStride, static_cast<size_t>(width_ / 2));
        }
    } else if (!p.inputEdged) {
        source_.CopyFromI420(input_.data(), width_, height_);
    }
    view_ = {source_.Y(), source_.U(), source_.V(), source_.LumaStride(), source_.ChromaStride()};
}

// Returns the picture's length, or 0 when there is no output or not even room for a time-code
// picture. p.motion works both ways: the request is read into detect before the field is reset to
// carry the result.
size_t FrameEncoder::Encode(EncodeParams& p) {
    stats_ = EncodeStats{};
    p.nextInput = input_.data();
    const bool detect = p.motion != 0;
    p.motion = kMotionNone;
    if (!p.output || p.outputCapacity < kTimeCodePictureSize) {
        return 0;
    }
    ChooseSource(p);
    NoVideoStore& store = NoVideoStore::Instance();
    // True for the picture on which the signal is lost and for the one on which it returns. The
    // previous state is updated even if the picture is then taken from the store.
    const bool videoChanged = p.noVideo != previousNoVideo_;
    previousNoVideo_ = p.noVideo;
    int quantiser = std::clamp(p.quantiser, 1, 31);

    bool storeThis = false;
    bool motionStep = true;
    if (p.noVideo) {
        // An intra request on a lost signal with an empty store codes the picture that later
        // requests will copy, at its own fixed quantiser instead of the caller's.
        if (!p.inter && store.Length() == 0) {
            quantiser = kNoVideoQuantiser;
            storeThis = true;
        }
        // While the signal stays lost, detection and the refresh of the motion reference are both
        // suspended; they run just on the picture where it went.
        motionStep = videoChanged;
    }
    if (motionStep) {
        // Detection must come before the refresh below, or the picture would be compared with
        // itself. A signal change is reported without comparing, as the old reference shows
        // different content, and it forces a refresh so that later pictures compare with the new
        // one.
        if (detect) {
            p.motion = videoChanged ? kMotionSignalChanged
                                    : (DetectMotion(view_.y, view_.lumaStride, motionReference_.data(),
                                                    width_, height_, p.motionMask, p.motionThreshold)
                                           ? kMotionMovement
                                           : kMotionNone);
        }
        if (p.motionRefresh || videoChanged) {
            for (int row = 0; row < height_; ++row) {
                std::memcpy(motionReference_.data() + static_cast<size_t>(row) * width_,
                            view_.y + static_cast<ptrdiff_t>(row) * view_.lumaStride, static_cast<size_t>(width_));
            }
        }
    }

    if (p.noVideo && !storeThis && store.Length() > 0) {
        // The stored no-video picture replaces coding: copies for intra, time codes for inter.
        stats_.fromStore = true;
        if (!p.inter) {
            // The copy still holds the time of the picture that was stored, perhaps by another
            // channel, so this frame's time is stamped over it.
            const size_t length = store.CopyTo(p.output, p.outputCapacity);
            if (length > 0) {
                StampPictureTime(p.output, p.frameTime);
                stats_.codingType = kPictureIntra;
                return length;
            }
        }
        // Reached for inter requests, and for intra ones when the copy returned 0, for example
        // because it did not fit. CodePicture is not run on this path, so the reference and
        // rounding state stay as they were.
        WriteTimeCodePicture(p.output, p.frameTime);
        stats_.codingType = kPictureInter;
        stats_.notCoded = true;
        return kTimeCodePictureSize;
    }

    // With nothing in the store, an inter request during a continuing loss becomes a header-only
    // picture; the picture where the signal went is still coded.
    const bool notCoded = p.noVideo && p.inter && !videoChanged;
    // Without an intra picture there is no reference to predict from: code an intra one.
    const bool intra = !p.inter || (!notCoded && !codedIntra_);
    // Across a signal change the reference shows unrelated content, so the inter picture is made
    // of intra macroblocks and the motion search is left out.
    const bool allIntra = !intra && videoChanged;
    size_t length = CodePicture(p, intra, allIntra, notCoded, quantiser);
    // A picture too large for the output is coded again more coarsely.
    while (length == 0 && quantiser < 31) {
        // Grows by half, at least 2, up to 31: from 4 the attempts run 6, 9, 13, 19, 28, 31.
        // Repeating is possible because CodePicture commits its lasting state only after a picture
        // has fitted.
        quantiser = std::min(31, quantiser + std::max(2, quantiser / 2));
        length = CodePicture(p, intra, allIntra, notCoded, quantiser);
    }
    if (length == 0) {
        length = CodePicture(p, false, false, true, quantiser);  // header only; always fits
    }
    if (storeThis && length > 0) {
        store.Store(p.output, length, I420Size(width_, height_));
    }
    return length;
}

// Makes one attempt at a fixed quantiser and returns 0 if the result does not fit. Statistics, the
// bit writer and the intra prediction store start afresh each time; rounding, fcode, the reference
// and the previous vectors change only after FinishPicture has returned a length.
size_t FrameEncoder::CodePicture(const EncodeParams& p, bool intra, bool allIntra, bool notCoded, int quantiser) {
    BitWriter out(p.output, p.outputCapacity);
    PictureHeader h;
    h.time = p.frameTime;
    h.chromaFlags = p.chromaFlags & 0xF;
    h.quantiser = quantiser;
    h.notCoded = notCoded;
    stats_ = EncodeStats{};
    stats_.quantiser = quantiser;
    stats_.notCoded = notCoded;
    // Intra prediction must not see levels left by the previous picture or by a failed attempt.
    intraStore_.Reset(mbWidth_, mbHeight_);

    if (intra) {
        h.codingType = kPictureIntra;
        h.width = width_;
        h.height = height_;
        WritePictureHeader(out, h);
        // Overflow is tested between rows, so the row in which the output fills up is still run to
        // its end.
        for (int mby = 0; mby < mbHeight_ && !out.Overflowed(); ++mby) {
            for (int mbx = 0; mbx < mbWidth_; ++mbx) {
                CodeIntraMacroblock(out, mbx, mby, quantiser, false);
            }
        }
        stats_.macroblockEndBit = out.BitPosition();
        emms();
        const size_t length = FinishPicture(out);
        if (length == 0) {
            return 0;
        }
        stats_.codingType = kPictureIntra;
        // Inter pictures use 1 - roundingType_, so the first after an intra picture has rounding 0
        // and later ones alternate 1, 0, 1.
        roundingType_ = 1;
        fcode_ = 2;
        // A sigma of -1 passes the previous-picture test in UpdateFcode, so the first inter
        // picture may already lower the fcode.
        previousSigma_ = -1;
        codedIntra_ = true;
        // An intra picture leaves no vectors or SADs, so the next search starts from zero vectors
        // and takes its early-stop limit from neighbours in its own picture.
        std::fill(previousVectors_.begin(), previousVectors_.end(), MotionVector{});
        std::fill(previousSads_.begin(), previousSads_.end(), UINT32_MAX);
        // The edges are extended before the swap because the next picture's vectors may point
        // outside the picture. The old reference becomes the buffer to reconstruct into.
        current_.ExtendEdges(width_, height_);
        std::swap(current_, reference_);
        return length;
    }

    // Kept local until the picture succeeds, so that another attempt uses the same rounding.
    const int rounding = 1 - roundingType_;
    h.codingType = kPictureInter;
    h.rounding = rounding;
    stats_.codingType = kPictureInter;
    if (notCoded) {
        h.fcode = fcode_;
        stats_.fcode = fcode_;
        WritePictureHeader(out, h);
        stats_.macroblockEndBit = out.BitPosition();
        const size_t length = FinishPicture(out);
        if (length > 0) {
            roundingType_ = rounding;  // the reference stays: nothing was reconstructed
        }
        return length;
    }

    vectorSquares_ = 0;
    vectorCount_ = 0;
    // The coding pass predicts vectors from this array, which must hold nothing from the previous
    // picture or attempt.
    std::fill(vectors_.begin(), vectors_.end(), MotionVector{});
    int pictureFcode = std::max(fcode_, 1);
    if (allIntra) {
        std::fill(intraModes_.begin(), intraModes_.end(), 1);
        std::fill(searchVectors_.begin(), searchVectors_.end(), MotionVector{});
    } else {
        // The whole picture is searched before its header is written, because the header carries
        // the fcode and that depends on the largest vector component found.
        search_.Prepare(reference_, rounding);
        EstimateMotion(quantiser, std::max(fcode_, 1));
        // Takes the smallest fcode that holds the inter vectors. It may be below fcode_, which set
        // the search range and is adapted separately in UpdateFcode.
        int needed = 1;
        for (size_t i = 0; i < searchVectors_.size(); ++i) {
            if (!intraModes_[i]) {
                needed = std::max({needed, FcodeFor(searchVectors_[i].x), FcodeFor(searchVectors_[i].y)});
            }
        }
        pictureFcode = needed;
    }
    h.fcode = pictureFcode;
    stats_.fcode = pictureFcode;
    WritePictureHeader(out, h);
    for (int mby = 0; mby < mbHeight_ && !out.Overflowed(); ++mby) {
        for (int mbx = 0; mbx < mbWidth_; ++mbx) {
            if (intraModes_[mby * mbWidth_ + mbx]) {
                CodeIntraMacroblock(out, mbx, mby, quantiser, true);
            } else {
                CodeInterMacroblock(out, mbx, mby, quantiser, pictureFcode, rounding);
            }
        }
    }
    stats_.macroblockEndBit = out.BitPosition();
    // MMX shares its registers with x87 floating point, so its state is cleared before the
    // arithmetic in UpdateFcode.
    emms();
    const size_t length = FinishPicture(out);
    if (length == 0) {
        return 0;
    }
    roundingType_ = rounding;
    UpdateFcode();
    previousVectors_ = searchVectors_;
    previousSads_ = searchSads_;
    current_.ExtendEdges(width_, height_);
    std::swap(current_, reference_);
    return length;
}

// Works in two passes, because AC prediction is one choice for the whole macroblock: the first
// quantises, reconstructs and sums the gain over six blocks, the second forms the differences to
// be written. Reconstruction uses the plain levels, so it does not depend on that choice.
void FrameEncoder::CodeIntraMacroblock(BitWriter& out, int mbx, int mby, int q, bool interPicture) {
    CodedMacroblock& mb = scratch_;
    alignas(16) int16_t levels[6][64];
    IntraPrediction prediction[6];
    int acGain = 0;
    for (int b = 0; b < 6; ++b) {
        const bool luma = b < 4;
        // Blocks 0 to 3 are the luma quarters in reading order, block 4 is plane 1 and block 5
        // plane 2. Block 3 starts 8 samples right of and 8 below the macroblock's corner.
        const int plane = luma ? 0 : b - 3;
        const int srcStride = luma ? view_.lumaStride : view_.chromaStride;
        const int dstStride = luma ? current_.LumaStride() : current_.ChromaStride();
        const int x = luma ? mbx * 16 + (b & 1) * 8 : mbx * 8;
        const int y = luma ? mby * 16 + (b >> 1) * 8 : mby * 8;
        QuantiseIntraBlock(SourcePlane(plane) + static_cast<ptrdiff_t>(y) * srcStride + x, srcStride, q, luma, levels[b]);
        ReconstructIntraBlock(levels[b], q, luma, current_.Plane(plane) + static_cast<ptrdiff_t>(y) * dstStride + x,
                              dstStride);
        const int scaler = DcScaler(q, luma);
        // The prediction is taken before this block's own levels are stored; storing at once lets
        // later blocks of the same macroblock predict from it.
        prediction[b] = intraStore_.Predict(mbx, mby, b, scaler);
        intraStore_.Store(mbx, mby, b, levels[b], scaler);
        if (prediction[b].ac) {
            // Direction 1 predicts the first row (step 1), otherwise the first column (step 8).
            const int step = prediction[b].direction == 1 ? 1 : 8;
            for (int i = 0; i < 7; ++i) {
                const int level = levels[b][(i + 1) * step];
                // Positive when prediction shrinks the levels. A level of 5 predicted as 4 gains 5
                // - 1 = 4 and a 0 predicted as 3 loses 3; together they give 1, which is enough to
                // switch AC prediction on.
                acGain += std::abs(level) - std::abs(level - prediction[b].ac[i]);
            }
        }
    }
    mb.mbType = kMbTypeIntra;
    mb.acPred = acGain > 0;
    mb.cbp = 0;
    for (int b = 0; b < 6; ++b) {
        int16_t* c = mb.coefficients[b];
        std::memcpy(c, levels[b], sizeof levels[b]);
        // The DC difference is taken whether or not AC prediction is on.
        c[0] = static_cast<int16_t>(levels[b][0] - prediction[b].dcLevel);
        if (mb.acPred) {
            ApplyAcPrediction(c, prediction[b], -1);
        }
        mb.scanDirection[b] = static_cast<uint8_t>(ScanDirection(mb.acPred, prediction[b].direction));
        // Any AC level: an OR over the block the compiler vectorises, as most intra blocks of
        // camera pictures hold their DC alone and an early exit would walk all 63.
        int16_t ac = 0;
        // Starts at 1 because DC does not count towards cbp, and runs after the prediction because
        // the differences are what gets written. Block 0 owns bit 5 (32), block 5 owns bit 0.
        for (int i = 1; i < 64; ++i) {
            ac = static_cast<int16_t>(ac | c[i]);
        }
        if (ac != 0) {
            mb.cbp |= 1 << (5 - b);
        }
    }
    if (interPicture) {
        WriteInterPictureMacroblock(out, mb, 1);
    } else {
        WriteIntraPictureMacroblock(out, mb);
    }
    // Neighbours predicting their vectors from an intra macroblock must find zero.
    vectors_[mby * mbWidth_ + mbx] = MotionVector{};
    ++stats_.intraMacroblocks;
}

// Fills searchVectors_, searchSads_ and intraModes_ and sums the vector squares for UpdateFcode.
// Macroblocks must be visited row by row from the left, since each search draws on results to its
// left and above.
void FrameEncoder::EstimateMotion(int quantiser, int fcode) {
    const int stride = view_.lumaStride;
    for (int mby = 0; mby < mbHeight_; ++mby) {
        for (int mbx = 0; mbx < mbWidth_; ++mbx) {
            const int i = mby * mbWidth_ + mbx;
            const uint8_t* cur = view_.y + static_cast<ptrdiff_t>(mby) * 16 * stride + mbx * 16;
            const MotionVector predictor = PredictMotionVector(searchVectors_.data(), mbWidth_, mbx, mby);
            MotionVector candidates[4];
            int count = 0;
            if (mbx > 0) candidates[count++] = searchVectors_[i - 1];
            if (mby > 0) candidates[count++] = searchVectors_[i - mbWidth_];
            if (mby > 0 && mbx + 1 < mbWidth_) candidates[count++] = searchVectors_[i - mbWidth_ + 1];
            // The vector at the same place in the previous picture is the one candidate present
            // for the top left macroblock too.
            candidates[count++] = previousVectors_[i];
            uint32_t neighbourSad = previousSads_[i];
            if (mbx > 0) neighbourSad = std::min(neighbourSad, searchSads_[i - 1]);
            if (mby > 0) neighbourSad = std::min(neighbourSad, searchSads_[i - mbWidth_]);
            if (mby > 0 && mbx + 1 < mbWidth_) neighbourSad = std::min(neighbourSad, searchSads_[i - mbWidth_ + 1]);
            // With SADs of 900 and 700 around it and 1200 in the previous picture, the search may
            // stop at 732. The test for UINT32_MAX prevents the addition from wrapping to 31 and
            // passes 0, which turns the early stop off.
            const uint32_t enough = neighbourSad == UINT32_MAX ? 0 : neighbourSad + kNeighbourSadMargin;
            const MotionSearch::Result r =
                search_.Search(cur, mbx, mby, predictor, candidates, count, fcode, quantiser, enough);
            searchSads_[i] = r.sad;
            // The first test spares the deviation when it could not win. For a SAD of 3000, a
            // deviation of 2400 gives 2912 and chooses intra, while 2500 gives 3012 and stays
            // inter.
            const bool intra = r.sad > kIntraBias && dev16(cur, static_cast<uint32_t>(stride)) + kIntraBias < r.sad;
            intraModes_[i] = intra ? 1 : 0;
            searchVectors_[i] = intra ? MotionVector{} : r.vector;
            if (!intra) {
                // Adds the squared length of the vector and counts it once, so sigma is a root
                // mean square length; intra macroblocks are left out.
                vectorSquares_ += static_cast<int64_t>(r.vector.x) * r.vector.x + static_cast<int64_t>(r.vector.y) * r.vector.y;
                ++vectorCount_;
            }
        }
    }
}

// The prediction is written straight into current_ and the residual is added on top, so a block
// without coded levels is already reconstructed. Uses the vector from EstimateMotion, which must
// have run for this picture.
void FrameEncoder::CodeInterMacroblock(BitWriter& out, int mbx, int mby, int q, int fcode, int rounding) {
    const int i = mby * mbWidth_ + mbx;
    const MotionVector mv = searchVectors_[i];
    PredictMacroblock(reference_, current_, mbx, mby, mv, rounding);
    CodedMacroblock& mb = scratch_;
    mb.cbp = 0;
    // The larger of the two limits applies; the second is 80 at quantiser 4.
    const uint32_t skipSad = std::max(ZeroResidualLimit(q), kSkipSadPerQuantiser * static_cast<uint32_t>(q));
    uint8_t* destinations[6];
    int strides[6];
    for (int b = 0; b < 6; ++b) {
        const bool luma = b < 4;
        const int plane = luma ? 0 : b - 3;
        strides[b] = luma ? current_.LumaStride() : current_.ChromaStride();
        const int x = luma ? mbx * 16 + (b & 1) * 8 : mbx * 8;
        const int y = luma ? mby * 16 + (b >> 1) * 8 : mby * 8;
        const ptrdiff_t offset = static_cast<ptrdiff_t>(y) * strides[b] + x;
        destinations[b] = current_.Plane(plane) + offset;
        alignas(16) int16_t transformed[64];
        // A dropped block keeps its cbp bit clear, so its levels are neither written nor added to
        // the reconstruction, and encoder and decoder both keep the bare prediction.
        if (QuantiseInterResidual(SourcePlane(plane) + offset, destinations[b], strides[b], q, skipSad,
                                  mb.coefficients[b], transformed) &&
            !NotWorthCoding(mb.coefficients[b], transformed, q)) {
            mb.cbp |= 1 << (5 - b);
        }
    }
    // A macroblock that is not coded carries no vector and is copied from the same place in the
    // reference, so an empty residual alone is not enough: with a nonzero vector it is still
    // written.
    if (mb.cbp == 0 && mv == MotionVector{}) {
        WriteNotCodedMacroblock(out);
        vectors_[i] = MotionVector{};
        ++stats_.skippedMacroblocks;
        return;
    }
    for (int b = 0; b < 6; ++b) {
        if (BlockCoded(mb.cbp, b)) {
            AddInterBlock(mb.coefficients[b], q, destinations[b], strides[b]);
        }
    }
    // Predicts from the vectors coded so far in this picture, as a decoder does.
    const MotionVector predictor = PredictMotionVector(vectors_.data(), mbWidth_, mbx, mby);
    mb.mbType = kMbTypeInter;
    // Two vectors within range can differ by more than the range, so the difference is wrapped
    // into what the fcode can express.
    mb.vectorDifference = MotionVector{WrapVector(mv.x - predictor.x, fcode), WrapVector(mv.y - predictor.y, fcode)};
    WriteInterPictureMacroblock(out, mb, fcode);
    vectors_[i] = mv;
    ++stats_.interMacroblocks;
}

// Adapts the search range to the spread of the vectors. At fcode 2 the range is 64: a sigma above
// 21.3 raises the fcode, and one below 12.8 lowers it if the previous sigma was below 16. Needing
// two quiet pictures keeps it from dropping after a single one.
void FrameEncoder::UpdateFcode() {
    // The count is raised to at least 1, so a picture of intra macroblocks gives a sigma of 0
    // instead of dividing by zero.
    const double sigma = std::sqrt(static_cast<double>(vectorSquares_) / static_cast<double>(std::max<int64_t>(vectorCount_, 1)));
    const double range = static_cast<double>(16 << fcode_);
    if (3 * sigma > range && fcode_ <= kMaxFcode - 1) {
        ++fcode_;
    } else if (5 * sigma < range && 4 * previousSigma_ < range && fcode_ >= 2) {
        --fcode_;
    }
    previousSigma_ = sigma;
}

// Returns -1 for bad arguments or an unknown operation and -2 when creation fails; otherwise 0, or
// for encoding the picture's length, where 0 means nothing was coded.
int64_t CodecCall(FrameEncoder** handle, int operation, void* parameters, void* /*unused*/) {
    if (!handle) {
        return -1;
    }
    switch (operation) {
    case CodecCreate: {
        auto* p = static_cast<CodecCreateParams*>(parameters);
        *handle = nullptr;
        if (!p) {
            return -1;
        }
        // Create makes the same checks but answers null for bad sizes and lack of memory alike;
        // testing here lets the caller tell -1 from -2.
        if (p->width < 16 || p->height < 16 || p->width > kMaxDimension || p->height > kMaxDimension ||
            p->width % 16 || p->height % 16) {
            return -1;
        }
        auto encoder = FrameEncoder::Create(p->width, p->height, p->codecId);
        if (!encoder) {
            return -2;
        }
        // The buffer belongs to the encoder and is gone after CodecDestroy.
        p->firstInput = encoder->InputBuffer();
        *handle = encoder.release();
        return 0;
    }
    case CodecDestroy:
        // Deleting null does nothing and the handle is cleared afterwards, so destroying twice
        // through the same handle has no effect.
        delete *handle;
        *handle = nullptr;
        return 0;
    case CodecEncode: {
        auto* p = static_cast<EncodeParams*>(parameters);
        if (!*handle || !p) {
            return -1;
        }
        return static_cast<int64_t>((*handle)->Encode(*p));
    }
    default:
        return -1;
    }
}

}  // namespace encoder
