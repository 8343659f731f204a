#pragma once
#include <cstdint>

#include "plat/pixels/PlanarPicture.h"

// Fixed-point conversions between the engine picture (planar 4:2:0 in I420 order: the Y plane,
// then the quarter-size U plane, then the V plane) and packed pixels. 24-bit pixels are red,
// green, blue, rows top-down; 32-bit pixels are blue, green, red, 0.
//
// The chroma factors are BT.601's with the roles of the two chroma planes exchanged, in both
// directions, so pictures made by Rgb24ToPicture come back with their hue through the RGB paths.
// Widths and heights are even; an odd last column or row is not converted.
namespace plat::pixels {

// The five YUV-to-RGB lookup tables, values scaled by 8192, indexed by a sample value.
struct YuvTables {
    int32_t t1164[256];  // 1.164 x (s - 16), luma for all three colours
    int32_t t2018[256];  // 2.018 x (s - 128), V for red
    int32_t t0391[256];  // 0.391 x (s - 128), V for green
    int32_t t0813[256];  // 0.813 x (s - 128), U for green
    int32_t t1596[256];  // 1.596 x (s - 128), U for blue
};

// Fills the process-wide tables. Idempotent and thread-safe. The conversions below compute the
// same scaled products directly (so they vectorise) and do not need the tables filled.
void BuildYuvTables();
// The tables, filled on first use.
const YuvTables& GetYuvTables();

// The one YUV-to-RGB converter every display path uses: n pixels, pixel i from luma y[i] and
// chroma u[i], v[i] (samples already picked, as a stretch picks them), to 32-bit pixels.
// Exactly the table arithmetic: clamp(T1164[y] + T2018[v]) for red and so on.
void SamplesToRgb32(uint32_t* __restrict out, const uint8_t* __restrict y, const uint8_t* __restrict u,
                    const uint8_t* __restrict v, int n);
// The routine SamplesToRgb32 runs, as chosen once for the processor's features (plat::CpuFeatures):
// sixteen pixels a step with AVX2, else the plain loop. The same bytes from each.
using SamplesToRgb32Fn = void (*)(uint32_t* __restrict, const uint8_t* __restrict, const uint8_t* __restrict,
                                  const uint8_t* __restrict, int);
SamplesToRgb32Fn SelectSamplesToRgb32(uint32_t cpuFeatures);

void PictureToRgb24(uint8_t* out, const uint8_t* picture, int width, int height);
// The same from planes that lie anywhere.
void PlanesToRgb24(uint8_t* out, const PlanarSource& picture, int width, int height);
// Pixel (row, column) goes to out + row * pitch + 4 * column.
void PictureToRgb32(uint8_t* out, int pitch, const uint8_t* picture, int width, int height);
void Rgb24ToPicture(uint8_t* picture, const uint8_t* pixels, int width, int height);

}  // namespace plat::pixels
