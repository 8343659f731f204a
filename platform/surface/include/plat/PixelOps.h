#pragma once
#include <cstdint>
#include <vector>

#include "plat/Geometry.h"

namespace plat {

// The planes of a YV12 picture as the surfaces lay them out: Y, then V, then U, each chroma
// plane at half the luma pitch and half the rows.
struct Yv12Planes {
    const uint8_t* y = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* u = nullptr;
    int32_t pitch = 0;  // luma pitch; chroma pitch is pitch / 2
    int32_t width = 0;
    int32_t height = 0;
};

// The planes of a YV12 block of memory of height rows at the given luma pitch.
Yv12Planes Yv12Layout(const uint8_t* bits, int32_t pitch, int32_t width, int32_t height);

// Converts the part `area` of a YV12 picture (widened to even edges and clipped to the picture)
// to 32-bit pixels with the engine's one YUV-to-RGB converter; pixel (x, y) of the picture goes
// to out + y * outPitch + 4 * x. `scratch` holds one converted row pair in the engine's picture
// layout and grows once to the widest row seen.
void ConvertYv12ToXrgb(const Yv12Planes& picture, Rect area, uint8_t* out, int32_t outPitch,
                       std::vector<uint8_t>& scratch);

// Nearest-neighbour stretch of 32-bit pixels: destination pixel (x, y) of dstRect takes source
// pixel (srcRect.left + (x - dstRect.left) * srcWidth / dstWidth, likewise for y). Only the part
// of dstRect inside dstClip is written. `columnMap` is scratch that grows once.
void StretchXrgb(const uint8_t* src, int32_t srcPitch, Rect srcRect, uint8_t* dst, int32_t dstPitch, Rect dstRect,
                 Rect dstClip, std::vector<int32_t>& columnMap);

// As StretchXrgb, but writes only where the destination pixel equals `keyPixel` (the software
// colour-keyed overlay).
void StretchXrgbKeyed(const uint8_t* src, int32_t srcPitch, Rect srcRect, uint8_t* dst, int32_t dstPitch,
                      Rect dstRect, Rect dstClip, uint32_t keyPixel, std::vector<int32_t>& columnMap);

}  // namespace plat
