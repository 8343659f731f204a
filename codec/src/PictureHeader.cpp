/*
 * Writes and parses the header in front of each coded picture: start code, length, time stamp,
 * then the coding fields, whose set depends on the coding type. The length is not known while the
 * header is written, so WritePictureHeader leaves zeros there and FinishPicture patches them once
 * the picture is complete. Time and length can also be reached directly in a finished picture's
 * bytes, without a bit reader; those helpers check no bounds, so the caller must supply a whole
 * header.
 */
#include "codec/PictureHeader.h"

#include "codec/BitReader.h"
#include "codec/BitWriter.h"

namespace codec {
namespace {

// The year is kept as an offset from 2000 in 8 bits, so 2000 to 2255 survive a round trip.
void PutTime(BitWriter& out, const SYSTEMTIME& t) {
    out.Put(static_cast<uint32_t>(t.wYear - 2000) & 0xFF, 8);
    out.Put(t.wMonth, 8);
    out.Put(t.wDay, 8);
    out.Put(t.wHour, 8);
    out.Put(t.wMinute, 8);
    out.Put(t.wSecond, 8);
    out.Put(t.wMilliseconds, 16);
}

}  // namespace

int IntraDcThreshold(int index) {
    static constexpr int thresholds[8] = {32, 13, 15, 17, 19, 21, 23, 1};
    // The mask keeps the index inside the table: 8 wraps to 0.
    return thresholds[index & 7];
}

int ScaleFromCode(int code) {
    static constexpr int scales[8] = {0, 1, 2, 3, 0, -1, -2, -3};
    // Codes 0 and 4 both mean 0; ScaleToCode never produces 4.
    return scales[code & 7];
}

// Inverse of ScaleFromCode for -3 to 3: -2 gives 4 + 2 = 6, which reads back as -2. Values outside
// that range become 0.
int ScaleToCode(int scale) {
    if (scale >= 0) {
        return scale > 3 ? 0 : scale;
    }
    return scale < -3 ? 0 : 4 - scale;
}

void WritePictureHeader(BitWriter& out, const PictureHeader& h) {
    out.Put(kPictureStartCode, 32);
    // Placeholder for the length that FinishPicture fills in.
    out.Put(0, 32);
    PutTime(out, h.time);
    out.Put(0, 28);
    out.Put(static_cast<uint32_t>(h.chromaFlags), 4);
    out.Put(static_cast<uint32_t>(h.codingType), 2);
    // Size and scale travel with intra pictures alone; other types carry rounding and fcode
    // instead. ReadPictureHeader must branch the same way, or the fields after this point shift.
    if (h.codingType == kPictureIntra) {
        out.Put(static_cast<uint32_t>(h.width), 10);
        out.Put(static_cast<uint32_t>(h.height), 10);
        out.Put(static_cast<uint32_t>(ScaleToCode(h.scale)), 3);
    } else {
        out.Put(static_cast<uint32_t>(h.rounding), 1);
        out.Put(static_cast<uint32_t>(h.fcode), 3);
    }
    out.Put(static_cast<uint32_t>(h.intraDcThresholdIndex), 3);
    out.Put(static_cast<uint32_t>(h.quantiser), 5);
    out.PutBit(h.notCoded ? 1 : 0);
}

// Call it last: the stored length includes the stuffing and the padding. Returns 0 when the buffer
// overflowed or is too short to hold the length field.
size_t FinishPicture(BitWriter& out) {
    out.Stuff();
    out.PadToWord();
    if (out.Overflowed() || out.ByteLength() < 8) {
        return 0;
    }
    const size_t length = out.ByteLength();
    uint8_t* p = out.Data() + kLengthOffset;
    for (int i = 0; i < 4; ++i) {
        // Least significant byte first, unlike the other fields: 0x1234 is stored as 34 12 00 00.
        p[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    return length;
}

namespace {

// The fields every picture starts with, up to and with its coding type.
void ReadLeadingFields(BitReader& in, PictureHeader& h) {
    in.AlignToByte();
    h.currentForm = in.Read(32) == kPictureStartCode;
    const uint32_t lengthBigEndian = in.Read(32);
    // The bit reader takes the first byte as the most significant, so the bytes are swapped:
    // 0x34120000 becomes 0x1234.
    h.length = ((lengthBigEndian & 0xFF) << 24) | ((lengthBigEndian & 0xFF00) << 8) |
               ((lengthBigEndian >> 8) & 0xFF00) | (lengthBigEndian >> 24);
    h.time.wYear = static_cast<uint16_t>(2000 + in.Read(8));
    h.time.wMonth = static_cast<uint16_t>(in.Read(8));
    h.time.wDay = static_cast<uint16_t>(in.Read(8));
    h.time.wHour = static_cast<uint16_t>(in.Read(8));
    h.time.wMinute = static_cast<uint16_t>(in.Read(8));
    h.time.wSecond = static_cast<uint16_t>(in.Read(8));
    h.time.wMilliseconds = static_cast<uint16_t>(in.Read(16));
    h.chromaFlags = 0;
    // Without the start code these 32 bits are absent, and so are the scale and the not-coded bit
    // later on.
    if (h.currentForm) {
        in.Skip(28);
        h.chromaFlags = static_cast<int>(in.Read(4));
    }
    h.codingType = static_cast<int>(in.Read(2));
}

}  // namespace

// Fields the picture does not carry, such as the size of an inter picture, keep the values h came
// in with.
bool ReadPictureHeader(BitReader& in, PictureHeader& h) {
    ReadLeadingFields(in, h);
    if (h.codingType == kPictureIntra) {
        h.width = static_cast<int>(in.Read(10));
        h.height = static_cast<int>(in.Read(10));
        if (h.currentForm) {
            h.scale = ScaleFromCode(static_cast<int>(in.Read(3)));
        }
    } else {
        h.rounding = static_cast<int>(in.Read(1));
        h.fcode = static_cast<int>(in.Read(3));
    }
    h.intraDcThresholdIndex = static_cast<int>(in.Read(3));
    h.quantiser = static_cast<int>(in.Read(5));
    if (h.currentForm) {
        h.notCoded = in.ReadBit() != 0;
    }
    // Reads past the end give zeros, so one check here covers the whole header; on false the
    // fields in h are not to be used.
    return !in.Exhausted();
}

int ReadPictureCodingType(const uint8_t* picture, size_t length) {
    BitReader in(picture, length);
    PictureHeader h;
    ReadLeadingFields(in, h);
    // Returns -1 when the data ends before the coding type.
    return in.Exhausted() ? -1 : h.codingType;
}

void WriteTimeCodePicture(uint8_t out[kTimeCodePictureSize], const SYSTEMTIME& time) {
    PictureHeader h;
    h.time = time;
    h.codingType = kPictureInter;
    // Marks the picture as having no macroblock data, so the header, stuffing and padding are the
    // whole picture.
    h.notCoded = true;
    BitWriter writer(out, kTimeCodePictureSize);
    WritePictureHeader(writer, h);
    FinishPicture(writer);
}

SYSTEMTIME ReadPictureTime(const uint8_t* p) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(2000 + p[kTimeOffset]);
    t.wMonth = p[kTimeOffset + 1];
    t.wDay = p[kTimeOffset + 2];
    t.wHour = p[kTimeOffset + 3];
    t.wMinute = p[kTimeOffset + 4];
    t.wSecond = p[kTimeOffset + 5];
    // Milliseconds are stored high byte first, as the bit writer puts them.
    t.wMilliseconds = static_cast<uint16_t>((p[kTimeOffset + 6] << 8) | p[kTimeOffset + 7]);
    return t;
}

// Overwrites the time in place; the picture's length and its other fields stay as they are.
void StampPictureTime(uint8_t* p, const SYSTEMTIME& t) {
    p[kTimeOffset] = static_cast<uint8_t>(t.wYear - 2000);
    p[kTimeOffset + 1] = static_cast<uint8_t>(t.wMonth);
    p[kTimeOffset + 2] = static_cast<uint8_t>(t.wDay);
    p[kTimeOffset + 3] = static_cast<uint8_t>(t.wHour);
    p[kTimeOffset + 4] = static_cast<uint8_t>(t.wMinute);
    p[kTimeOffset + 5] = static_cast<uint8_t>(t.wSecond);
    p[kTimeOffset + 6] = static_cast<uint8_t>(t.wMilliseconds >> 8);
    p[kTimeOffset + 7] = static_cast<uint8_t>(t.wMilliseconds);
}

uint32_t ReadPictureLength(const uint8_t* p) {
    return static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
           (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
}

}  // namespace codec
