#pragma once
// The encoder frame layer: turns one planar 4:2:0 picture (I420 order) into one coded
// picture, with motion detection on its luminance and the no-video mode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/BitWriter.h"
#include "codec/MacroblockCoding.h"
#include "codec/Picture.h"
#include "codec/Prediction.h"
#include "encoder/MotionSearch.h"
#include "plat/SystemTime.h"

namespace encoder {

constexpr int kMotionNone = 0;
constexpr int kMotionMovement = 1;
constexpr int kMotionSignalChanged = 2;
constexpr int kNoVideoQuantiser = 5;

// A 4:2:0 picture the caller owns, read in place by one Encode. It is coded without a copy when
// it lies as the encoder's own pictures do (their strides, 16-byte aligned planes); otherwise it
// is copied into the encoder's source picture first.
struct SourcePlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int lumaStride = 0;
    int chromaStride = 0;
};

struct EncodeParams {
    SYSTEMTIME frameTime{};          // in: written into the header
    int width = 0;                   // in: the created size
    int height = 0;
    bool noVideo = false;            // in: the channel has no video signal
    int motion = 0;                  // in: nonzero asks for detection; out: kMotion*
    const int32_t* motionMask = nullptr;  // in: one entry per macroblock, nonzero = watched
    int motionThreshold = 0;         // in: per-pixel threshold
    bool motionRefresh = false;      // in: the input becomes the motion reference
    bool inter = false;              // in: false = intra picture
    int quantiser = 4;               // in: 1..31
    int scale = 0;                   // in: always 0 (full size)
    uint8_t* output = nullptr;       // in: bitstream buffer
    size_t outputCapacity = 0;       // in: its size; nothing is written past it
    int chromaFlags = 0;             // in: header chromaFlags
    bool inputEdged = false;         // in: the picture was put into EdgedInput(), not InputBuffer()
    SourcePlanes source{};           // in: when y is set, the picture to code (before inputEdged)
    uint8_t* nextInput = nullptr;    // out: where the caller copies the next picture
};

// What the last Encode did, for statistics and tests.
struct EncodeStats {
    int codingType = 0;
    int quantiser = 0;
    int fcode = 0;
    bool notCoded = false;
    bool fromStore = false;          // a stored no-video picture or a time-code picture
    int intraMacroblocks = 0;
    int interMacroblocks = 0;
    int skippedMacroblocks = 0;
    size_t macroblockEndBit = 0;     // bit position after the last macroblock
};

class FrameEncoder {
public:
    // Null when the size is not whole macroblocks within 16..1008, or memory runs out.
    static std::unique_ptr<FrameEncoder> Create(int width, int height, int codecId);
    ~FrameEncoder();

    // The picture buffer (width x height x 3 / 2 bytes, I420) the next Encode codes.
    uint8_t* InputBuffer() { return input_.data(); }
    // The picture Encode codes from, at the reference's pitches: a caller that writes the next
    // picture straight into its planes (and says so with EncodeParams::inputEdged) spares the
    // copy out of InputBuffer().
    codec::EdgedPicture& EdgedInput() { return source_; }
    // Codes the input; returns the coded picture's length (a multiple of 4), 0 when the
    // output buffer cannot hold even a header.
    size_t Encode(EncodeParams& params);

    const EncodeStats& LastStats() const { return stats_; }
    // The reconstruction of the last coded picture (what a decoder shows).
    const codec::EdgedPicture& Reconstruction() const { return reference_; }
    int Fcode() const { return fcode_; }
    int RoundingType() const { return roundingType_; }
    int CodecId() const { return codecId_; }

private:
    FrameEncoder(int width, int height, int codecId);
    bool Allocate();
    size_t CodePicture(const EncodeParams& params, bool intra, bool allIntra, bool notCoded, int quantiser);
    void CodeIntraMacroblock(codec::BitWriter& out, int mbx, int mby, int quantiser, bool interPicture);
    void EstimateMotion(int quantiser, int fcode);
    void CodeInterMacroblock(codec::BitWriter& out, int mbx, int mby, int quantiser, int fcode, int rounding);
    void UpdateFcode();
    // Where this Encode reads its picture from: the caller's planes or source_.
    void ChooseSource(const EncodeParams& params);
    const uint8_t* SourcePlane(int index) const { return index == 0 ? view_.y : (index == 1 ? view_.u : view_.v); }

    int width_;
    int height_;
    int codecId_;
    int mbWidth_;
    int mbHeight_;
    int roundingType_ = 0;
    int fcode_ = 0;
    double previousSigma_ = -1;
    bool previousNoVideo_ = false;
    bool codedIntra_ = false;

    std::vector<uint8_t> input_;
    std::vector<uint8_t> motionReference_;
    codec::EdgedPicture current_;
    codec::EdgedPicture reference_;
    codec::EdgedPicture source_;  // the picture being coded, at the reference's strides
    SourcePlanes view_;           // the planes this Encode codes: source_'s or the caller's
    MotionSearch search_;
    codec::IntraPredictionStore intraStore_;
    std::vector<codec::MotionVector> vectors_;          // coded vectors of this picture
    std::vector<codec::MotionVector> searchVectors_;    // motion search results of this picture
    std::vector<codec::MotionVector> previousVectors_;  // of the previous inter picture
    std::vector<uint32_t> searchSads_;                  // SAD at each macroblock's search result
    std::vector<uint32_t> previousSads_;                // of the previous inter picture
    std::vector<uint8_t> intraModes_;                   // 1: the search chose intra
    int64_t vectorSquares_ = 0;
    int64_t vectorCount_ = 0;
    codec::CodedMacroblock scratch_;
    EncodeStats stats_;
};

// The flat entry point of the layer: 0 create (params: CodecCreateParams; -2 when memory runs
// out, -1 for a bad size), 1 destroy, 2 encode (params: EncodeParams; the length), other -1.
enum CodecOperation { CodecCreate = 0, CodecDestroy = 1, CodecEncode = 2 };

struct CodecCreateParams {
    int width;
    int height;
    int codecId;
    uint8_t* firstInput;  // out
};

int64_t CodecCall(FrameEncoder** handle, int operation, void* parameters, void* unused);

}  // namespace encoder
