#pragma once
// The coded picture's header: its writer, its reader (current and older form), the 24-byte
// time-code picture and the fixed byte positions of the capture time.
#include <cstddef>
#include <cstdint>

#include "plat/SystemTime.h"

namespace codec {

class BitWriter;
class BitReader;

constexpr uint32_t kPictureStartCode = 0x000001C1;
constexpr int kPictureIntra = 0;
constexpr int kPictureInter = 1;
constexpr size_t kTimeCodePictureSize = 24;
constexpr int kIntraHeaderBits = 194;
constexpr int kInterHeaderBits = 175;
// Byte positions inside every coded picture.
constexpr size_t kLengthOffset = 4;
constexpr size_t kTimeOffset = 8;
constexpr size_t kTimeBytes = 8;  // year from 2000, month, day, hour, minute, second, milliseconds (2)

struct PictureHeader {
    bool currentForm = true;   // start code 0x000001C1; false: the older form (read only)
    SYSTEMTIME time{};         // date, time and milliseconds; day of week untouched
    uint32_t length = 0;       // bytes 4..7
    int chromaFlags = 0;       // 4 bits
    int codingType = kPictureIntra;
    int width = 0;             // intra only
    int height = 0;            // intra only
    int scale = 0;             // intra only, -3..3
    int rounding = 0;          // inter only
    int fcode = 0;             // inter only
    int intraDcThresholdIndex = 0;
    int quantiser = 0;
    bool notCoded = false;
};

// Writes the current form; the length field is written as 0 (see FinishPicture).
void WritePictureHeader(BitWriter& out, const PictureHeader& header);
// Stuffing, zero bits to a 32-bit boundary and the little-endian length in bytes 4..7.
// Returns the picture's length, or 0 when the writer overflowed.
size_t FinishPicture(BitWriter& out);

// Reads either form. The older form keeps `scale` and `notCoded` as they were in `header`
// and sets chromaFlags 0. Returns false when the bit string ends inside the header.
bool ReadPictureHeader(BitReader& in, PictureHeader& header);
// The coding type (kPictureIntra or kPictureInter) of a coded picture of either form, from its
// first bytes; -1 when the picture ends before its coding type.
int ReadPictureCodingType(const uint8_t* picture, size_t length);

// A complete coded picture that carries only a date and time.
void WriteTimeCodePicture(uint8_t out[kTimeCodePictureSize], const SYSTEMTIME& time);

// The capture time from bytes 8..15 of a coded picture (day of week 0).
SYSTEMTIME ReadPictureTime(const uint8_t* picture);
// Replaces bytes 8..15 of a coded picture with the given time.
void StampPictureTime(uint8_t* picture, const SYSTEMTIME& time);
uint32_t ReadPictureLength(const uint8_t* picture);

int IntraDcThreshold(int index);  // index 0..7
int ScaleFromCode(int code);       // code 0..7
int ScaleToCode(int scale);        // scale -3..3

}  // namespace codec
