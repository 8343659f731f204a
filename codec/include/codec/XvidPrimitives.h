#pragma once
// The xvidcore primitives the codec calls. They are function-pointer data symbols inside
// libxvidcore.a that xvid_global(XVID_GBL_INIT) fills with the plain C or SIMD versions;
// only their plain signatures are used here, never xvidcore's internal structures.
#include <cstdint>

extern "C" {

using XvidDctFn = void(int16_t* block);
using XvidQuantIntraFn = uint32_t(int16_t* out, const int16_t* in, uint32_t quant, uint32_t dcScaler,
                                  const uint16_t* matrices);
using XvidQuantInterFn = uint32_t(int16_t* out, const int16_t* in, uint32_t quant, const uint16_t* matrices);
using XvidTransfer8to16CopyFn = void(int16_t* dst, const uint8_t* src, uint32_t stride);
// dct = cur - ref over 8x8 samples at one stride; cur is left as it is.
using XvidTransfer8to16SubFn = void(int16_t* dct, const uint8_t* cur, const uint8_t* ref, uint32_t stride);
using XvidTransfer16to8Fn = void(uint8_t* dst, const int16_t* src, uint32_t stride);
using XvidInterpolate8x8Fn = void(uint8_t* dst, const uint8_t* src, uint32_t stride, uint32_t rounding);
using XvidSad16Fn = uint32_t(const uint8_t* cur, const uint8_t* ref, uint32_t stride, uint32_t bestSad);
using XvidSad8Fn = uint32_t(const uint8_t* cur, const uint8_t* ref, uint32_t stride);
using XvidDev16Fn = uint32_t(const uint8_t* cur, uint32_t stride);
using XvidEmmsFn = void();

extern XvidDctFn* fdct;
extern XvidDctFn* idct;
extern XvidQuantIntraFn* quant_h263_intra;
extern XvidQuantIntraFn* dequant_h263_intra;
extern XvidQuantInterFn* quant_h263_inter;
extern XvidQuantInterFn* dequant_h263_inter;
extern XvidTransfer8to16CopyFn* transfer_8to16copy;
extern XvidTransfer8to16SubFn* transfer_8to16subro;
extern XvidTransfer16to8Fn* transfer_16to8copy;
extern XvidTransfer16to8Fn* transfer_16to8add;
extern XvidInterpolate8x8Fn* interpolate8x8_halfpel_h;
extern XvidInterpolate8x8Fn* interpolate8x8_halfpel_v;
extern XvidInterpolate8x8Fn* interpolate8x8_halfpel_hv;
extern XvidSad16Fn* sad16;
extern XvidSad8Fn* sad8;
extern XvidDev16Fn* dev16;
extern XvidEmmsFn* emms;

}  // extern "C"

namespace codec {

enum class CpuMode {
    Detect,  // SIMD versions picked from the processor's features (none under a mask of 0)
    PlainC,  // xvidcore's plain C paths, identical on every machine (bit-exact tests)
};

// Initialises xvidcore's primitives. Call before the first encoder or decoder is created; a
// later call with another mode switches the primitives, so only do that while nothing codes.
void InitCodecPrimitives(CpuMode mode = CpuMode::Detect);
// True once InitCodecPrimitives has run.
bool CodecPrimitivesReady();
// Runs the default initialisation when nothing initialised the primitives yet.
void EnsureCodecPrimitives();

// Unused by H.263 quantisation, but the primitives take a matrix pointer.
const uint16_t* QuantMatrices();

}  // namespace codec
