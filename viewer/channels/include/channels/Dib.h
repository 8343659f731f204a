#pragma once
// Packed device-independent bitmaps: a 40-byte BITMAPINFOHEADER, the palette, then the pixel rows
// (bottom row first, each padded to 4 bytes), and their saving as BMP files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

inline constexpr size_t kBitmapInfoHeaderSize = 40;
inline constexpr size_t kBitmapFileHeaderSize = 14;

using Dib = std::vector<uint8_t>;

// A zero-filled DIB; the bit count is rounded to 1, 4, 8 or 24 (anything above 24 becomes 4).
Dib CreateDib(int width, int height, int bitCount);
// Bytes of the palette the header announces.
size_t PaletteSize(const uint8_t* dib);
// The first pixel row of the DIB (the bottom row of the picture).
uint8_t* FindDibBits(Dib& dib);
// Writes the DIB as a BMP file, replacing any file of that name. Nonzero on failure (no DIB, the
// file cannot be created, not a 40-byte header, a failed write); the file is then removed.
int SaveDib(const std::string& path, Dib& dib);

// A planar 4:2:0 picture (Y, then U, then V) as 24-bit bottom-up DIB rows of 3 x width bytes:
// blue, green, red in memory order, with the engine's fixed-point YUV tables.
void PictureToDib24(uint8_t* out, const uint8_t* picture, int width, int height);

}  // namespace kvl
