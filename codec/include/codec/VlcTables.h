#pragma once
// Variable-length codes of MPEG-4 Visual simple profile (ISO/IEC 14496-2, annex B) and the
// three coefficient scans. Codes are right-aligned values of `length` bits.
#include <cstdint>

namespace codec {

struct VlcCode {
    uint16_t code;
    uint8_t length;
};

// One entry of the intra or inter run-level-last table (the sign bit follows the code).
struct CoefficientCode {
    uint8_t last;
    uint8_t run;
    uint8_t level;
    uint16_t code;
    uint8_t length;
};

constexpr int kCoefficientCodeCount = 102;
constexpr VlcCode kCoefficientEscape = {0x03, 7};

extern const CoefficientCode kIntraCoefficientCodes[kCoefficientCodeCount];
extern const CoefficientCode kInterCoefficientCodes[kCoefficientCodeCount];

// mcbpc of I-VOPs by cbpc (intra), then intra+q by cbpc, then stuffing.
extern const VlcCode kMcbpcIntra[9];
// mcbpc of P-VOPs by macroblock type (0 inter, 1 inter+q, 2 inter4v, 3 intra, 4 intra+q) x cbpc.
extern const VlcCode kMcbpcInter[5][4];
extern const VlcCode kMcbpcInterStuffing;
// cbpy by the intra meaning of the pattern (inter macroblocks code 15 - pattern).
extern const VlcCode kCbpy[16];
// dct_dc_size by size 0..12.
extern const VlcCode kDcSizeLuma[13];
extern const VlcCode kDcSizeChroma[13];
// motion_code magnitude 0..32 (a sign bit follows nonzero codes).
extern const VlcCode kMotionCode[33];

extern const uint8_t kZigzagScan[64];
extern const uint8_t kAlternateHorizontalScan[64];
extern const uint8_t kAlternateVerticalScan[64];

// Scan by AC prediction direction: 0 zigzag, 1 alternate horizontal, 2 alternate vertical.
const uint8_t* ScanForDirection(int direction);

}  // namespace codec
