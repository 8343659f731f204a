#pragma once
// The viewer's decoder frame layer: decodes coded pictures (both header forms) into planar
// 4:2:0 pictures in I420 order, keeping the last picture as the reference of the next.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/BitReader.h"
#include "codec/BlockCoding.h"
#include "codec/MacroblockCoding.h"
#include "codec/Picture.h"
#include "codec/Prediction.h"
#include "plat/SystemTime.h"

namespace decoder {

constexpr int kPictureTypeIntra = 1;
constexpr int kPictureTypeInter = 2;

class PictureDecoder {
public:
    // Null for a size that is not positive, above 1008 or odd, or when memory runs out.
    static std::unique_ptr<PictureDecoder> Create(int width, int height);

    // Decodes the `size` received bytes of one coded picture. Returns the picture's length
    // field, or -1 when the bytes hold no readable header (nothing changes then). pictureType
    // is set to 1 (intra) or 2 (inter) for a decoded picture and left alone otherwise; time
    // takes the header's capture time (its day of week left alone).
    int64_t Decode(const uint8_t* picture, size_t size, int& pictureType, SYSTEMTIME& time);

    // The output picture (created width x height, I420). Outputs alternate between two
    // pictures, so the one returned stays unchanged through the next Decode: a reader on another
    // thread may show it until a newer output is handed to it.
    const uint8_t* Output() const { return output_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Bit position after the last macroblock of the last decoded picture (0 when none).
    size_t MacroblockEndBit() const { return macroblockEndBit_; }
    // True when the last picture's macroblock data was damaged and the rest was concealed.
    bool LastPictureDamaged() const { return damaged_; }

private:
    PictureDecoder() = default;
    bool Allocate(int width, int height);
    void DecodeMacroblocks(codec::BitReader& in, bool inter, int fcode, int quantiser, int dcThreshold,
                           int rounding);
    bool DecodeIntraMacroblock(codec::BitReader& in, int mbx, int mby, const codec::MacroblockHeader& h,
                               int quantiser, bool dcAsAc);
    // Inter blocks are inverse quantised by dequant_, prepared for the picture's quantiser.
    bool DecodeInterMacroblock(codec::BitReader& in, int mbx, int mby, const codec::MacroblockHeader& h, int fcode,
                               int rounding);
    // The macroblock as the reference holds it (not coded, or lost to damage).
    void CopyFromReference(int mbx, int mby);
    void WriteOutput(int chromaFlags);

    int width_ = 0;
    int height_ = 0;
    int codedWidth_ = 0;
    int codedHeight_ = 0;
    int mbWidth_ = 0;
    int mbHeight_ = 0;
    int scale_ = 0;
    bool notCoded_ = false;
    size_t macroblockEndBit_ = 0;
    bool damaged_ = false;
    codec::EdgedPicture current_;
    codec::EdgedPicture reference_;
    // Written when the reference cannot be shown as it stands (another size, a doubled picture,
    // doubled chroma); else the output is the reference itself.
    std::unique_ptr<uint8_t[]> outputs_[2];
    const uint8_t* output_ = nullptr;  // the output of the last picture written
    codec::IntraPredictionStore intraStore_;
    codec::InterDequantTable dequant_;
    codec::DcOnlyTransform dcOnly_;
    std::unique_ptr<codec::MotionVector[]> vectors_;
    // Per macroblock: current_ holds the reference's samples there already (it was a copy of
    // the reference, which is the same picture as the one before it there), so a copy is no
    // change. Cleared for every intra picture, whose grid may differ.
    std::unique_ptr<uint8_t[]> sameAsReference_;
};

// The flat entry point of the layer.
enum DecoderOperation { DecoderCreate = 0, DecoderDestroy = 1, DecoderDecode = 2 };

struct DecoderCreateParams {
    int width;
    int height;
};

struct DecoderDecodeParams {
    const uint8_t* picture;  // in: the coded picture
    size_t size;             // in: bytes received
    const uint8_t* output;   // out: the output picture
    SYSTEMTIME time;         // out: the capture time (day of week left as set)
};

// 0 create (fills *handle; -2 when memory runs out, -1 for a bad size), 1 destroy (0),
// 2 decode (the picture's length field, -1 when unreadable), any other operation -1.
int64_t DecoderCall(PictureDecoder** handle, int operation, void* parameters, int* pictureType);

}  // namespace decoder
