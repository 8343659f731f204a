/*
 * Builds bitmaps in memory, saves them as BMP files and turns planar pictures into 24-bit rows. A
 * Dib is one buffer with the info header, then the palette, then the pixel rows; CreateDib,
 * FindDibBits and SaveDib share PaletteSize to agree on where the pixels start. A Dib from
 * CreateDib can be filled at the address FindDibBits gives and then passed to SaveDib.
 */
#include "channels/Dib.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plat/fs/FileOps.h"
#include "plat/pixels/PictureConvert.h"

namespace kvl {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Rounds up to a supported depth: 2 gives 4 and 16 gives 24, while anything above 24 becomes 4.
int RoundBitCount(int bits) {
    if (bits <= 1) return 1;
    if (bits <= 4) return 4;
    if (bits <= 8) return 8;
    if (bits <= 24) return 24;
    return 4;
}

// Bitmap rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
// bytes.
size_t RowBytes(int width, int bits) { return static_cast<size_t>((width * bits + 31) / 32) * 4; }

// The sums are scaled by 8192, so the shift drops the fraction before the limit to 0..255 is
// applied.
uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(std::clamp(v >> 13, 0, 255)); }

}  // namespace

Dib CreateDib(int width, int height, int bitCount) {
    if (width <= 0 || height <= 0) return {};
    const int bits = RoundBitCount(bitCount);
    uint8_t header[kBitmapInfoHeaderSize] = {};
    Put32(header, kBitmapInfoHeaderSize);
    Put32(header + 4, static_cast<uint32_t>(width));
    Put32(header + 8, static_cast<uint32_t>(height));
    Put16(header + 12, 1);
    Put16(header + 14, static_cast<uint16_t>(bits));
    const size_t palette = PaletteSize(header);
    Dib dib(kBitmapInfoHeaderSize + palette + RowBytes(width, bits) * static_cast<size_t>(height), 0);
    std::memcpy(dib.data(), header, sizeof header);
    return dib;
}

// The header must be readable up to its colour count. A count of zero, which the 12-byte header
// always gets, means the full palette for the depth: 8 bits gives 256 entries, 24 bits gives none.
size_t PaletteSize(const uint8_t* dib) {
    const uint32_t headerSize = Le32(dib);
    const bool core = headerSize == 12;  // the older header: 16-bit sizes, 3-byte entries
    const int bits = core ? Le16(dib + 10) : Le16(dib + 14);
    uint32_t colours = core ? 0 : Le32(dib + 32);
    if (colours == 0) colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    return static_cast<size_t>(colours) * (core ? 3 : 4);
}

uint8_t* FindDibBits(Dib& dib) { return dib.data() + Le32(dib.data()) + PaletteSize(dib.data()); }

int SaveDib(const std::string& path, Dib& dib) {
    if (dib.size() < kBitmapInfoHeaderSize || Le32(dib.data()) != kBitmapInfoHeaderSize) return 1;
    uint8_t* header = dib.data();
    const int width = static_cast<int32_t>(Le32(header + 4));
    const int height = static_cast<int32_t>(Le32(header + 8));
    const int bits = Le16(header + 14);
    // An uncompressed image's size is worked out and written back into the caller's Dib. The
    // height may be negative, which marks rows stored top down, hence the absolute value.
    if (Le32(header + 16) == 0) Put32(header + 20, static_cast<uint32_t>(RowBytes(width, bits) * std::abs(height)));
    const size_t palette = PaletteSize(header);
    const size_t imageSize = Le32(header + 20);
    // A header that states more palette or image bytes than the buffer holds would make the write
    // below read past its end.
    if (kBitmapInfoHeaderSize + palette + imageSize > dib.size()) return 1;
    uint8_t fileHeader[kBitmapFileHeaderSize] = {'B', 'M'};
    Put32(fileHeader + 2, static_cast<uint32_t>(kBitmapFileHeaderSize + kBitmapInfoHeaderSize + palette + imageSize));
    Put32(fileHeader + 10, static_cast<uint32_t>(kBitmapFileHeaderSize + kBitmapInfoHeaderSize + palette));
    // For its owner only, as the recordings are (or its group's, below a folder shared so), and
    // never over a file that came meanwhile under the free name chosen.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          plat::fs::NewFileMode(plat::fs::ParentFolder(path)));
    if (fd < 0) return 1;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        std::remove(path.c_str());
        return 1;
    }
    const size_t body = kBitmapInfoHeaderSize + palette + imageSize;
    const bool written = std::fwrite(fileHeader, 1, sizeof fileHeader, file) == sizeof fileHeader &&
                         std::fwrite(dib.data(), 1, body, file) == body;
    // Buffered bytes may reach the disk only at fclose, so its result counts as much as fwrite's,
    // and a partial file is removed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return 1;
    }
    return 0;
}

// Rows go out bottom first with no padding, so they match RowBytes when the width is a multiple of
// 4: 352 pixels take 1056 bytes either way.
void PictureToDib24(uint8_t* out, const uint8_t* picture, int width, int height) {
    const plat::pixels::YuvTables& t = plat::pixels::GetYuvTables();
    const uint8_t* yPlane = picture;
    const uint8_t* uPlane = picture + static_cast<size_t>(width) * height;
    const uint8_t* vPlane = uPlane + static_cast<size_t>(width / 2) * (height / 2);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int row = 0; row < height; ++row) {
        uint8_t* o = out + static_cast<size_t>(height - 1 - row) * rowBytes;
        const uint8_t* y = yPlane + static_cast<size_t>(row) * width;
        // One chroma sample covers a 2 by 2 block: the pixel at x 5, row 3 reads sample 2 of
        // chroma row 1.
        const uint8_t* u = uPlane + static_cast<size_t>(row / 2) * (width / 2);
        const uint8_t* v = vPlane + static_cast<size_t>(row / 2) * (width / 2);
        for (int x = 0; x < width; ++x) {
            const int32_t luma = t.t1164[y[x]];
            const uint8_t cu = u[x / 2], cv = v[x / 2];
            o[3 * x + 0] = Clamp(luma + t.t1596[cu]);
            o[3 * x + 1] = Clamp(luma - t.t0813[cu] - t.t0391[cv]);
            o[3 * x + 2] = Clamp(luma + t.t2018[cv]);
        }
    }
}

}  // namespace kvl
