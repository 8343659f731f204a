#pragma once
#include <array>
#include <cstddef>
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

// Where a nearest-neighbour stretch of srcRect into dstRect takes its pixels from: destination
// column x takes source column srcRect.left + (x - dstRect.left) * srcWidth / dstWidth, and rows
// likewise, for the destination pixels inside dstClip. The index tables are built once per
// geometry and kept while it stays the same, so a frame computes no divisions per pixel.
class StretchMap {
public:
    // False when nothing is drawn (an empty rectangle, or nothing inside the clip).
    bool Update(const Rect& srcRect, const Rect& dstRect, const Rect& dstClip);
    // The destination pixels written: dstRect inside dstClip (empty before a successful Update).
    const Rect& Clipped() const { return clipped_; }
    const Rect& Source() const { return src_; }
    const Rect& Destination() const { return dst_; }
    // Source column of destination column x and source row of destination row y, x and y inside
    // Clipped().
    int32_t SourceColumn(int32_t x) const { return columns_[x - clipped_.left]; }
    int32_t SourceRow(int32_t y) const { return rows_[y - clipped_.top]; }
    // The source columns from destination column x on, for a row loop.
    const int32_t* ColumnsFrom(int32_t x) const { return columns_.data() + (x - clipped_.left); }
    // The pixels of Clipped() whose source pixel lies inside sourcePart (a tile of the source).
    Rect DestinationOf(const Rect& sourcePart) const;

private:
    Rect src_, dst_, clip_, clipped_;
    bool valid_ = false;
    std::vector<int32_t> columns_, rows_;
};

struct StretchScratch;

// How the converting stretch picks its samples in runs of 8 destination pixels, where the
// processor can: planRuns builds the run tables for n columns of a picture at `origin` and
// returns the bytes a luma run reads (0 when runs do not fit this map, or there are no run
// routines: then every sample is picked one at a time), gatherRuns picks the samples of `runs`
// runs of `runBytes` each from one row. Chosen once at start from the processor's features.
struct StretchGatherRoutines {
    int32_t (*planRuns)(const int32_t* columns, int32_t origin, int32_t n, StretchScratch& scratch) = nullptr;
    void (*gatherRuns)(int32_t runBytes, const uint8_t* row, const int32_t* runStart, const uint8_t* runShuffle,
                       int32_t runs, uint8_t* out) = nullptr;
    // Picks the samples of `pairs` pairs of runs, from run `firstRun` of the tables on, from one
    // luma row and its two chroma rows and converts them, sixteen pixels a pair, straight from
    // the registers it picked them into, so the samples are never stored; null where the
    // processor has no such routine.
    void (*convertRunPairs)(const uint8_t* lumaRow, const uint8_t* uRow, const uint8_t* vRow,
                            const StretchScratch& scratch, int32_t firstRun, int32_t pairs, uint32_t* out) = nullptr;
    const char* name = "";
};

// The routines for the given plat::CpuFeature bits (the plain ones, one sample at a time, for 0).
StretchGatherRoutines SelectStretchGather(uint32_t cpuFeatures);
// The routines for this processor, chosen on first use.
const StretchGatherRoutines& StretchGather();

// The run tables of a row of columns: how a call picks its samples with byte shuffles. For each
// run of 8 destination pixels, the first luma and chroma sample it reads and, 16 or 32 bytes a
// run (as many as the run reads, plane by plane), the shuffles that pick its samples. A row of
// 16 pixels or more that ends part way through a pair of runs has two more runs after those,
// for its last 16 pixels.
struct StretchRunTables {
    std::vector<int32_t> lumaRunStart, chromaRunStart;
    std::vector<uint8_t> lumaRunShuffle, chromaRunShuffle;
    // The same picks into 16-bit places, 16 bytes a run: from the run's first 16 bytes, and
    // (wide runs) from the 16 after them. Built only where the routines convert from registers.
    std::vector<uint8_t> lumaWordPick, lumaWordPickHigh, chromaWordPick, chromaWordPickHigh;
    int32_t lumaRunBytes = 0, chromaRunBytes = 0;  // the bytes a run of each plane reads
    // What they were built for: the columns less the picture's origin, by which routine, and
    // its answer (the bytes a luma run reads, 0 for no runs).
    std::vector<int32_t> columns;
    int32_t (*plannedBy)(const int32_t*, int32_t, int32_t, StretchScratch&) = nullptr;
    int32_t lumaBytes = 0;
};

// Row buffers of the converting stretch; they grow once to the widest row seen. `runs` are the
// run tables of the current call. The cells of a grid differ in their columns only by rounding,
// a few kinds of cell in all: the tables of the kinds before are kept, and a call whose columns
// come again takes its tables back instead of building them. `gather` names the routines to use
// (null: StretchGather(), the processor's own).
struct StretchScratch {
    std::vector<uint8_t> y, u, v;
    std::vector<uint32_t> pixels;
    StretchRunTables runs;
    std::array<StretchRunTables, 7> keptRuns;
    size_t nextKept = 0;  // the kept tables the next new columns replace
    const StretchGatherRoutines* gather = nullptr;
};

// The converting stretch: destination pixel (x, y) of `part` (within map.Clipped()) takes the
// luma sample (map.SourceColumn(x) - originX, map.SourceRow(y) - originY) of `picture` and the
// chroma of its 2 x 2 block, converted by the engine's one YUV-to-RGB converter. Only the pixels
// shown are converted, each from one read of its samples; a destination row that repeats the
// source row before it is copied. `originX` and `originY` say where the picture lies in the
// source the map was built for (0, 0 for a whole surface; a tile's corner for one tile). The
// caller keeps every sampled position of `part` inside the picture's even rows and columns.
void StretchYv12ToXrgb(const Yv12Planes& picture, int32_t originX, int32_t originY, const StretchMap& map,
                       const Rect& part, uint8_t* dst, int32_t dstPitch, StretchScratch& scratch);
// As StretchYv12ToXrgb, but writes only where the destination pixel equals `keyPixel` in its low
// 24 bits (the software colour-keyed overlay).
void StretchYv12ToXrgbKeyed(const Yv12Planes& picture, int32_t originX, int32_t originY, const StretchMap& map,
                            const Rect& part, uint8_t* dst, int32_t dstPitch, uint32_t keyPixel,
                            StretchScratch& scratch);

// The planes of an engine picture (Y, then U, then V at half the pitch) as a Yv12Planes view.
Yv12Planes EnginePictureLayout(const uint8_t* picture, int32_t width, int32_t height);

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
