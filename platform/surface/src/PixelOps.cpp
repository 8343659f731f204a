#include "plat/PixelOps.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "plat/CpuFeatures.h"
#include "plat/pixels/PictureConvert.h"
#include "plat/pixels/Rgb32Vector.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PLAT_SHUFFLE_GATHER 1
#endif

namespace plat {

Yv12Planes Yv12Layout(const uint8_t* bits, int32_t pitch, int32_t width, int32_t height) {
    Yv12Planes p;
    p.y = bits;
    p.v = bits + static_cast<size_t>(height) * pitch;
    p.u = p.v + static_cast<size_t>(height / 2) * (pitch / 2);
    p.pitch = pitch;
    p.width = width;
    p.height = height;
    return p;
}

void ConvertYv12ToXrgb(const Yv12Planes& picture, Rect area, uint8_t* out, int32_t outPitch,
                       std::vector<uint8_t>& scratch) {
    area.left &= ~1;
    area.top &= ~1;
    area.right = (area.right + 1) & ~1;
    area.bottom = (area.bottom + 1) & ~1;
    area = Intersect(area, {0, 0, picture.width & ~1, picture.height & ~1});
    if (area.Empty()) return;
    const int32_t w = area.Width();
    const size_t lumaBytes = 2 * static_cast<size_t>(w);
    if (scratch.size() < lumaBytes * 3 / 2) scratch.resize(lumaBytes * 3 / 2);
    // One row pair in the engine's picture layout (Y rows, then U, then V), so the engine's own
    // converter does the arithmetic for every display mode alike.
    uint8_t* pairY = scratch.data();
    uint8_t* pairU = pairY + lumaBytes;
    uint8_t* pairV = pairU + w / 2;
    const int32_t chromaPitch = picture.pitch / 2;
    for (int32_t row = area.top; row < area.bottom; row += 2) {
        std::memcpy(pairY, picture.y + static_cast<size_t>(row) * picture.pitch + area.left, w);
        std::memcpy(pairY + w, picture.y + static_cast<size_t>(row + 1) * picture.pitch + area.left, w);
        const size_t chroma = static_cast<size_t>(row / 2) * chromaPitch + area.left / 2;
        std::memcpy(pairU, picture.u + chroma, w / 2);
        std::memcpy(pairV, picture.v + chroma, w / 2);
        plat::pixels::PictureToRgb32(out + static_cast<ptrdiff_t>(row) * outPitch + 4 * area.left, outPitch, scratch.data(),
                            w, 2);
    }
}

namespace {

// The source column of every destination column of the clipped range, and the clipped range.
bool MapColumns(const Rect& srcRect, const Rect& dstRect, const Rect& dstClip, std::vector<int32_t>& map,
                Rect* clipped) {
    if (srcRect.Empty() || dstRect.Empty()) return false;
    *clipped = Intersect(dstRect, dstClip);
    if (clipped->Empty()) return false;
    const int64_t sw = srcRect.Width(), dw = dstRect.Width();
    const size_t n = static_cast<size_t>(clipped->Width());
    if (map.size() < n) map.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const int64_t x = clipped->left + static_cast<int64_t>(i) - dstRect.left;
        map[i] = static_cast<int32_t>(srcRect.left + x * sw / dw);
    }
    return true;
}

inline int32_t SourceRow(const Rect& srcRect, const Rect& dstRect, int32_t y) {
    return static_cast<int32_t>(srcRect.top +
                                static_cast<int64_t>(y - dstRect.top) * srcRect.Height() / dstRect.Height());
}

}  // namespace

Yv12Planes EnginePictureLayout(const uint8_t* picture, int32_t width, int32_t height) {
    Yv12Planes p;
    p.y = picture;
    p.u = picture + static_cast<size_t>(width) * height;
    p.v = p.u + static_cast<size_t>(width / 2) * (height / 2);
    p.pitch = width;
    p.width = width;
    p.height = height;
    return p;
}

bool StretchMap::Update(const Rect& srcRect, const Rect& dstRect, const Rect& dstClip) {
    if (valid_ && srcRect == src_ && dstRect == dst_ && dstClip == clip_) return !clipped_.Empty();
    src_ = srcRect;
    dst_ = dstRect;
    clip_ = dstClip;
    valid_ = true;
    clipped_ = {};
    if (srcRect.Empty() || dstRect.Empty()) return false;
    const Rect clipped = Intersect(dstRect, dstClip);
    if (clipped.Empty()) return false;
    clipped_ = clipped;
    const int64_t sw = srcRect.Width(), dw = dstRect.Width();
    const int64_t sh = srcRect.Height(), dh = dstRect.Height();
    columns_.resize(static_cast<size_t>(clipped.Width()));
    rows_.resize(static_cast<size_t>(clipped.Height()));
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int64_t x = clipped.left + static_cast<int64_t>(i) - dstRect.left;
        columns_[i] = static_cast<int32_t>(srcRect.left + x * sw / dw);
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int64_t y = clipped.top + static_cast<int64_t>(i) - dstRect.top;
        rows_[i] = static_cast<int32_t>(srcRect.top + y * sh / dh);
    }
    return true;
}

Rect StretchMap::DestinationOf(const Rect& sourcePart) const {
    if (clipped_.Empty()) return {};
    // Both tables grow with the destination position: the pixels from a source range are one run.
    const auto firstColumn = std::lower_bound(columns_.begin(), columns_.end(), sourcePart.left);
    const auto endColumn = std::lower_bound(firstColumn, columns_.end(), sourcePart.right);
    const auto firstRow = std::lower_bound(rows_.begin(), rows_.end(), sourcePart.top);
    const auto endRow = std::lower_bound(firstRow, rows_.end(), sourcePart.bottom);
    return {clipped_.left + static_cast<int32_t>(firstColumn - columns_.begin()),
            clipped_.top + static_cast<int32_t>(firstRow - rows_.begin()),
            clipped_.left + static_cast<int32_t>(endColumn - columns_.begin()),
            clipped_.top + static_cast<int32_t>(endRow - rows_.begin())};
}

namespace {

// Picks the samples of one destination row: luma by the column table, chroma by its half.
// `origin` is the picture's first column in the map's source.
inline void GatherRow(const uint8_t* __restrict row, const int32_t* __restrict columns, int32_t origin, int32_t n,
                      uint8_t* __restrict out) {
    for (int32_t i = 0; i < n; ++i) out[i] = row[columns[i] - origin];
}

// Both chroma rows in one pass: each column index is read once for the two planes, and its
// chroma sample is the one of the luma column's 2 x 2 block.
inline void GatherChromaRows(const uint8_t* __restrict rowU, const uint8_t* __restrict rowV,
                             const int32_t* __restrict columns, int32_t origin, int32_t n, uint8_t* __restrict outU,
                             uint8_t* __restrict outV) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = (columns[i] - origin) >> 1;
        outU[i] = rowU[c];
        outV[i] = rowV[c];
    }
}

// Picking samples by byte shuffles: a run of 8 destination pixels reads the 16 bytes from its
// first sample on and shuffles its 8 samples out of them. It fits any map whose 8 neighbouring
// columns span at most 16 samples (every enlargement and any shrink down to half). A wide run
// reads 32 bytes and picks from both halves, for shrinks down to a quarter.
constexpr int32_t kRun = 8, kRunBytes = 16, kWideRunBytes = 32;

// The runs a row of n pixels has: one per 8 pixels, and two more for the last 16 pixels of a
// row that ends part way through a pair of runs.
inline int32_t TailRuns(int32_t n) { return n >= 2 * kRun && n % (2 * kRun) != 0 ? 2 : 0; }
inline int32_t PlannedRuns(int32_t n) { return n / kRun + TailRuns(n); }

// The first column of planned run k of a row of n pixels.
inline int32_t RunColumn(int32_t n, int32_t k) {
    const int32_t runs = n / kRun;
    return k < runs ? k * kRun : n - (2 + runs - k) * kRun;
}

int32_t PlanNoRuns(const int32_t*, int32_t, int32_t, StretchScratch&) { return 0; }

#ifdef PLAT_SHUFFLE_GATHER
// The samples of one run from `row`: the bytes it reads, shuffled into its 8 places (the low
// half of the register). A wide run's two halves of 32 bytes each give the samples their
// shuffle picks, zeros for the rest.
template <int32_t kBytes>
__attribute__((target("ssse3"), always_inline)) inline __m128i PickRun(const uint8_t* row, int32_t start,
                                                                       const uint8_t* pick) {
    const __m128i low = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(pick)));
    if constexpr (kBytes == kRunBytes) return low;
    const __m128i high = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start + kRunBytes)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(pick + kRunBytes)));
    return _mm_or_si128(low, high);
}

template <int32_t kBytes>
__attribute__((target("ssse3"))) void ShuffleGatherRuns(const uint8_t* row, const int32_t* runStart,
                                                          const uint8_t* runShuffle, int32_t runs, uint8_t* out) {
    for (int32_t k = 0; k < runs; ++k)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + kRun * k),
                         PickRun<kBytes>(row, runStart[k], runShuffle + kBytes * k));
}

void ShuffleGather(int32_t runBytes, const uint8_t* row, const int32_t* runStart, const uint8_t* runShuffle,
                   int32_t runs, uint8_t* out) {
    if (runBytes == kRunBytes) {
        ShuffleGatherRuns<kRunBytes>(row, runStart, runShuffle, runs, out);
    } else {
        ShuffleGatherRuns<kWideRunBytes>(row, runStart, runShuffle, runs, out);
    }
}

// The shuffle of one sample at offset `at` of its run into place j of a run of runBytes.
inline void PlacePick(uint8_t* pick, int32_t runBytes, int32_t j, int32_t at) {
    if (runBytes == kRunBytes) {
        pick[j] = static_cast<uint8_t>(at);
        return;
    }
    const bool high = at >= kRunBytes;
    pick[j] = high ? 0x80 : static_cast<uint8_t>(at);
    pick[kRunBytes + j] = high ? static_cast<uint8_t>(at - kRunBytes) : 0x80;
}

// The bytes a run of a plane reads: 16 where every run of the plane spans at most 16 samples,
// 32 where every run spans at most 32, else 0 (no runs).
inline int32_t RunBytesFor(int32_t span) {
    return span <= kRunBytes ? kRunBytes : span <= kWideRunBytes ? kWideRunBytes : 0;
}

// The run tables for the n columns from `columns` of a picture at `origin`: for each plane,
// narrow runs where every run spans at most 16 bytes, else wide ones where every run spans at
// most 32 (chroma, at half the columns, mostly stays narrow where luma needs wide runs). Returns
// the bytes a luma run reads, 0 (no tables) when a run spans more.
int32_t PlanShuffleRuns(const int32_t* columns, int32_t origin, int32_t n, StretchScratch& scratch) {
    const size_t runs = static_cast<size_t>(PlannedRuns(n));
    int32_t lumaSpan = 0, chromaSpan = 0;
    for (size_t k = 0; k < runs; ++k) {
        const int32_t* run = columns + RunColumn(n, static_cast<int32_t>(k));
        const int32_t first = run[0] - origin, last = run[kRun - 1] - origin;
        lumaSpan = std::max(lumaSpan, last - first + 1);
        chromaSpan = std::max(chromaSpan, (last >> 1) - (first >> 1) + 1);
    }
    const int32_t lumaBytes = RunBytesFor(lumaSpan), chromaBytes = RunBytesFor(chromaSpan);
    if (lumaBytes == 0 || chromaBytes == 0) return 0;
    scratch.runs.lumaRunBytes = lumaBytes;
    scratch.runs.chromaRunBytes = chromaBytes;
    scratch.runs.lumaRunStart.resize(runs);
    scratch.runs.chromaRunStart.resize(runs);
    scratch.runs.lumaRunShuffle.assign(runs * lumaBytes, 0x80);  // unused places pick zeros
    scratch.runs.chromaRunShuffle.assign(runs * chromaBytes, 0x80);
    for (size_t k = 0; k < runs; ++k) {
        const int32_t* run = columns + RunColumn(n, static_cast<int32_t>(k));
        const int32_t luma = run[0] - origin, chroma = luma >> 1;
        scratch.runs.lumaRunStart[k] = luma;
        scratch.runs.chromaRunStart[k] = chroma;
        uint8_t* lumaPick = &scratch.runs.lumaRunShuffle[k * lumaBytes];
        uint8_t* chromaPick = &scratch.runs.chromaRunShuffle[k * chromaBytes];
        for (int32_t j = 0; j < kRun; ++j) {
            const int32_t l = run[j] - origin - luma, c = ((run[j] - origin) >> 1) - chroma;
            if (l < 0 || l >= lumaBytes || c < 0 || c >= chromaBytes) return 0;
            PlacePick(lumaPick, lumaBytes, j, l);
            PlacePick(chromaPick, chromaBytes, j, c);
        }
    }
    return lumaBytes;
}

#ifdef PLAT_RGB32_VECTOR
// The byte picks of each run spread into 16-bit places (a pick of 0x80 in the high byte gives it
// a zero): the first 16 bytes' picks into `low`, a wide run's second 16 bytes' into `high`.
void SpreadPicksToWords(const std::vector<uint8_t>& picks, int32_t runBytes, size_t runs, std::vector<uint8_t>& low,
                        std::vector<uint8_t>& high) {
    low.assign(runs * kRunBytes, 0x80);
    high.assign(runBytes == kWideRunBytes ? runs * kRunBytes : 0, 0x80);
    for (size_t k = 0; k < runs; ++k) {
        const uint8_t* pick = &picks[k * static_cast<size_t>(runBytes)];
        for (int32_t j = 0; j < kRun; ++j) {
            low[k * kRunBytes + 2 * static_cast<size_t>(j)] = pick[j];
            if (runBytes == kWideRunBytes) high[k * kRunBytes + 2 * static_cast<size_t>(j)] = pick[kRunBytes + j];
        }
    }
}

// The run tables, and their picks into words for the routines that convert from registers.
int32_t PlanShuffleWordRuns(const int32_t* columns, int32_t origin, int32_t n, StretchScratch& scratch) {
    const int32_t lumaBytes = PlanShuffleRuns(columns, origin, n, scratch);
    if (lumaBytes == 0) return 0;
    const size_t runs = scratch.runs.lumaRunStart.size();
    SpreadPicksToWords(scratch.runs.lumaRunShuffle, scratch.runs.lumaRunBytes, runs, scratch.runs.lumaWordPick,
                       scratch.runs.lumaWordPickHigh);
    SpreadPicksToWords(scratch.runs.chromaRunShuffle, scratch.runs.chromaRunBytes, runs, scratch.runs.chromaWordPick,
                       scratch.runs.chromaWordPickHigh);
    return lumaBytes;
}

// The 16 bytes from `offset` on of two runs, the first run's in the low lane.
__attribute__((target("avx2"), always_inline)) inline __m256i RunPairBytes(const uint8_t* row, const int32_t* start,
                                                                           int32_t offset) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[0] + offset))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[1] + offset)), 1);
}

// Two neighbouring runs' samples as sixteen words, the first run's in the low lane: each lane
// reads its run's bytes and one shuffle of both lanes puts every sample in its word. The picks
// of the pair stand at `at` in the run tables (the second 16 bytes' only for wide runs).
template <int32_t kBytes>
__attribute__((target("avx2"), always_inline)) inline __m256i PickRunPairWords(const uint8_t* row, const int32_t* start,
                                                                               const std::vector<uint8_t>& lowPicks,
                                                                               const std::vector<uint8_t>& highPicks,
                                                                               ptrdiff_t at) {
    const auto picks = [at](const std::vector<uint8_t>& table) {
        return reinterpret_cast<const __m256i*>(table.data() + at);
    };
    const __m256i low = _mm256_shuffle_epi8(RunPairBytes(row, start, 0), _mm256_loadu_si256(picks(lowPicks)));
    if constexpr (kBytes == kRunBytes) {
        (void)highPicks;
        return low;
    } else {
        return _mm256_or_si256(low,
                               _mm256_shuffle_epi8(RunPairBytes(row, start, kRunBytes), _mm256_loadu_si256(picks(highPicks))));
    }
}

template <int32_t kLumaBytes, int32_t kChromaBytes>
__attribute__((target("avx2"))) void ConvertRunPairsOf(const uint8_t* lumaRow, const uint8_t* uRow,
                                                        const uint8_t* vRow, const StretchScratch& scratch,
                                                        int32_t firstRun, int32_t pairs, uint32_t* out) {
    const StretchRunTables& t = scratch.runs;
    const int32_t* lumaStart = t.lumaRunStart.data() + firstRun;
    const int32_t* chromaStart = t.chromaRunStart.data() + firstRun;
    for (int32_t k = 0; k < pairs; ++k) {
        const int32_t run = 2 * k;
        const ptrdiff_t at = static_cast<ptrdiff_t>(kRunBytes) * (firstRun + run);
        const __m256i y = PickRunPairWords<kLumaBytes>(lumaRow, lumaStart + run, t.lumaWordPick, t.lumaWordPickHigh, at);
        const __m256i u =
            PickRunPairWords<kChromaBytes>(uRow, chromaStart + run, t.chromaWordPick, t.chromaWordPickHigh, at);
        const __m256i v =
            PickRunPairWords<kChromaBytes>(vRow, chromaStart + run, t.chromaWordPick, t.chromaWordPickHigh, at);
        plat::pixels::vector::SixteenWordsToRgb32(out + 2 * kRun * k, y, u, v);
    }
}

void ConvertRunPairs(const uint8_t* lumaRow, const uint8_t* uRow, const uint8_t* vRow, const StretchScratch& scratch,
                     int32_t firstRun, int32_t pairs, uint32_t* out) {
    const bool wideLuma = scratch.runs.lumaRunBytes == kWideRunBytes, wideChroma = scratch.runs.chromaRunBytes == kWideRunBytes;
    if (!wideLuma && !wideChroma) {
        ConvertRunPairsOf<kRunBytes, kRunBytes>(lumaRow, uRow, vRow, scratch, firstRun, pairs, out);
    } else if (!wideChroma) {
        ConvertRunPairsOf<kWideRunBytes, kRunBytes>(lumaRow, uRow, vRow, scratch, firstRun, pairs, out);
    } else if (wideLuma) {
        ConvertRunPairsOf<kWideRunBytes, kWideRunBytes>(lumaRow, uRow, vRow, scratch, firstRun, pairs, out);
    } else {
        ConvertRunPairsOf<kRunBytes, kWideRunBytes>(lumaRow, uRow, vRow, scratch, firstRun, pairs, out);
    }
}
#endif
#endif

// Asks for the cache lines of bytes [from, to) of a row before they are read. The pictures come
// from other threads (capture writes them on other cores), so their rows are rarely in this
// core's caches; fetching the rows a few destination rows ahead overlaps that wait with the
// work on the rows before.
inline void PrefetchRow(const uint8_t* row, int32_t from, int32_t to) {
    constexpr uintptr_t kLine = 64;
    const uintptr_t end = reinterpret_cast<uintptr_t>(row + to);
    for (uintptr_t at = reinterpret_cast<uintptr_t>(row + from) & ~(kLine - 1); at < end; at += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(at), 0, 3);
}

// The run tables for the columns: those of the last call, or tables kept from an earlier one,
// when they were built for the same columns (from the picture's origin) by the same routines;
// else built anew in place of the tables kept longest.
int32_t PlanRunsOnce(const StretchGatherRoutines& gather, const int32_t* columns, int32_t origin, int32_t n,
                     StretchScratch& scratch) {
    const auto builtFor = [&](const StretchRunTables& tables) {
        if (tables.plannedBy != gather.planRuns || tables.columns.size() != static_cast<size_t>(n)) return false;
        for (int32_t i = 0; i < n; ++i)
            if (tables.columns[static_cast<size_t>(i)] != columns[i] - origin) return false;
        return true;
    };
    if (builtFor(scratch.runs)) return scratch.runs.lumaBytes;
    for (StretchRunTables& kept : scratch.keptRuns) {
        if (!builtFor(kept)) continue;
        std::swap(scratch.runs, kept);
        return scratch.runs.lumaBytes;
    }
    std::swap(scratch.runs, scratch.keptRuns[scratch.nextKept]);
    scratch.nextKept = (scratch.nextKept + 1) % scratch.keptRuns.size();
    StretchRunTables& tables = scratch.runs;
    tables.columns.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) tables.columns[static_cast<size_t>(i)] = columns[i] - origin;
    tables.plannedBy = gather.planRuns;
    tables.lumaBytes = gather.planRuns(columns, origin, n, scratch);
    return tables.lumaBytes;
}

// How many destination rows ahead the stretch fetches the samples it will read.
constexpr int32_t kPrefetchRows = 2;

// The row loop both converting stretches share; Emit(out, pixels, n, fresh) writes one
// destination row from the converted pixels (fresh is false when the row repeats the last one).
template <typename Emit>
void ConvertingStretch(const Yv12Planes& picture, int32_t originX, int32_t originY, const StretchMap& map,
                       const Rect& part, uint8_t* dst, int32_t dstPitch, StretchScratch& scratch, bool intoScratch,
                       Emit emit) {
    const Rect r = Intersect(part, map.Clipped());
    if (r.Empty()) return;
    const int32_t n = r.Width();
    const size_t un = static_cast<size_t>(n);
    if (scratch.y.size() < un) {
        scratch.y.resize(un);
        scratch.u.resize(un);
        scratch.v.resize(un);
    }
    if (intoScratch && scratch.pixels.size() < un) scratch.pixels.resize(un);
    const int32_t* columns = map.ColumnsFrom(r.left);
    const StretchGatherRoutines& gather = scratch.gather != nullptr ? *scratch.gather : StretchGather();
    const bool shuffles = PlanRunsOnce(gather, columns, originX, n, scratch) > 0;
    const int32_t lumaRunBytes = scratch.runs.lumaRunBytes, chromaRunBytes = scratch.runs.chromaRunBytes;
    const int32_t runs = n / kRun, planned = PlannedRuns(n);
    // The end of the bytes the row's last run reads, from the start of its row (the runs start
    // further on as the columns grow).
    const int64_t lastLumaRead = shuffles && runs > 0 ? int64_t(scratch.runs.lumaRunStart[planned - 1]) + lumaRunBytes : 0;
    const int64_t lastChromaRead =
        shuffles && runs > 0 ? int64_t(scratch.runs.chromaRunStart[planned - 1]) + chromaRunBytes : 0;
    const int32_t chromaPitch = picture.pitch / 2;
    // The bytes of a source row the row's samples lie in (the runs may read a little further).
    const int32_t firstLuma = columns[0] - originX, endLuma = columns[n - 1] - originX + 1;
    const int32_t firstChroma = firstLuma >> 1, endChroma = ((endLuma - 1) >> 1) + 1;
    int32_t fetchedRow = -1, fetchedChromaRow = -1;
    auto prefetch = [&](int32_t y) {
        const int32_t sy = map.SourceRow(y) - originY;
        if (sy == fetchedRow) return;
        fetchedRow = sy;
        PrefetchRow(picture.y + static_cast<ptrdiff_t>(sy) * picture.pitch, firstLuma, endLuma);
        const int32_t cy = sy >> 1;
        if (cy == fetchedChromaRow) return;
        fetchedChromaRow = cy;
        PrefetchRow(picture.u + static_cast<ptrdiff_t>(cy) * chromaPitch, firstChroma, endChroma);
        PrefetchRow(picture.v + static_cast<ptrdiff_t>(cy) * chromaPitch, firstChroma, endChroma);
    };
    for (int32_t y = r.top; y < std::min(r.bottom, r.top + kPrefetchRows); ++y) prefetch(y);
    int32_t lastRow = -1, lastChromaRow = -1;
    uint32_t* lastOut = nullptr;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstPitch) + r.left;
        if (y + kPrefetchRows < r.bottom) prefetch(y + kPrefetchRows);
        const int32_t sy = map.SourceRow(y) - originY;
        if (sy == lastRow) {
            emit(out, intoScratch ? scratch.pixels.data() : lastOut, n, false);
            continue;
        }
        const int32_t cy = sy >> 1;
        // A run reads the 16 bytes from its first sample on: the rows of the plane from this
        // one on must hold them for the row's last run.
        const bool shuffleLuma =
            shuffles && lastLumaRead <= static_cast<int64_t>(picture.height - sy) * picture.pitch;
        const bool shuffleChroma =
            shuffles && lastChromaRead <= static_cast<int64_t>(picture.height / 2 - cy) * chromaPitch;
        const uint8_t* lumaRow = picture.y + static_cast<ptrdiff_t>(sy) * picture.pitch;
        const int32_t pairs = gather.convertRunPairs != nullptr && shuffleLuma && shuffleChroma ? runs / 2 : 0;
        if (pairs > 0) {
            // Picked and converted in registers; the chroma row is not kept in scratch.u and v.
            const ptrdiff_t chromaRow = static_cast<ptrdiff_t>(cy) * chromaPitch;
            const uint8_t* rowU = picture.u + chromaRow;
            const uint8_t* rowV = picture.v + chromaRow;
            uint32_t* pixels = intoScratch ? scratch.pixels.data() : out;
            gather.convertRunPairs(lumaRow, rowU, rowV, scratch, 0, pairs, pixels);
            // The last 16 pixels by the two tail runs; the ones the pairs wrote come out the same.
            if (TailRuns(n) > 0)
                gather.convertRunPairs(lumaRow, rowU, rowV, scratch, runs, 1, pixels + n - 2 * kRun);
            emit(out, pixels, n, true);
            lastRow = sy;
            lastChromaRow = -1;
            lastOut = out;
            continue;
        }
        if (cy != lastChromaRow) {
            const ptrdiff_t chromaRow = static_cast<ptrdiff_t>(cy) * chromaPitch;
            int32_t done = 0;
            if (shuffleChroma) {
                gather.gatherRuns(chromaRunBytes, picture.u + chromaRow, scratch.runs.chromaRunStart.data(),
                                  scratch.runs.chromaRunShuffle.data(), runs, scratch.u.data());
                gather.gatherRuns(chromaRunBytes, picture.v + chromaRow, scratch.runs.chromaRunStart.data(),
                                  scratch.runs.chromaRunShuffle.data(), runs, scratch.v.data());
                done = runs * kRun;
            }
            GatherChromaRows(picture.u + chromaRow, picture.v + chromaRow, columns + done, originX, n - done,
                             scratch.u.data() + done, scratch.v.data() + done);
            lastChromaRow = cy;
        }
        int32_t done = 0;
        if (shuffleLuma) {
            gather.gatherRuns(lumaRunBytes, lumaRow, scratch.runs.lumaRunStart.data(), scratch.runs.lumaRunShuffle.data(), runs,
                              scratch.y.data());
            done = runs * kRun;
        }
        GatherRow(lumaRow, columns + done, originX, n - done, scratch.y.data() + done);
        uint32_t* pixels = intoScratch ? scratch.pixels.data() : out;
        plat::pixels::SamplesToRgb32(pixels, scratch.y.data(), scratch.u.data(), scratch.v.data(), n);
        emit(out, pixels, n, true);
        lastRow = sy;
        lastOut = out;
    }
}

}  // namespace

StretchGatherRoutines SelectStretchGather(uint32_t cpuFeatures) {
    StretchGatherRoutines r{PlanNoRuns, nullptr, nullptr, "plain"};
#ifdef PLAT_SHUFFLE_GATHER
    if (cpuFeatures & kCpuSsse3) r = {PlanShuffleRuns, ShuffleGather, nullptr, "ssse3"};
#ifdef PLAT_RGB32_VECTOR
    if ((cpuFeatures & kCpuSsse3) && (cpuFeatures & kCpuAvx2))
        r = {PlanShuffleWordRuns, ShuffleGather, ConvertRunPairs, "avx2"};
#endif
#else
    (void)cpuFeatures;
#endif
    return r;
}

const StretchGatherRoutines& StretchGather() {
    static const StretchGatherRoutines chosen = SelectStretchGather(CpuFeatures());
    return chosen;
}

void StretchYv12ToXrgb(const Yv12Planes& picture, int32_t originX, int32_t originY, const StretchMap& map,
                       const Rect& part, uint8_t* dst, int32_t dstPitch, StretchScratch& scratch) {
    ConvertingStretch(picture, originX, originY, map, part, dst, dstPitch, scratch, false,
                      [](uint32_t* out, const uint32_t* pixels, int32_t n, bool fresh) {
                          // A fresh row was converted in place; a repeated one copies the last.
                          if (!fresh) std::memcpy(out, pixels, static_cast<size_t>(n) * 4);
                      });
}

void StretchYv12ToXrgbKeyed(const Yv12Planes& picture, int32_t originX, int32_t originY, const StretchMap& map,
                            const Rect& part, uint8_t* dst, int32_t dstPitch, uint32_t keyPixel,
                            StretchScratch& scratch) {
    ConvertingStretch(picture, originX, originY, map, part, dst, dstPitch, scratch, true,
                      [keyPixel](uint32_t* __restrict out, const uint32_t* __restrict pixels, int32_t n, bool) {
                          for (int32_t i = 0; i < n; ++i)
                              out[i] = (out[i] & 0x00FFFFFFu) == keyPixel ? pixels[i] : out[i];
                      });
}

void StretchXrgb(const uint8_t* src, int32_t srcPitch, Rect srcRect, uint8_t* dst, int32_t dstPitch, Rect dstRect,
                 Rect dstClip, std::vector<int32_t>& columnMap) {
    Rect clipped;
    if (!MapColumns(srcRect, dstRect, dstClip, columnMap, &clipped)) return;
    const int32_t n = clipped.Width();
    const int32_t* __restrict map = columnMap.data();
    int32_t previousRow = -1;
    uint8_t* previousOut = nullptr;
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const int32_t sy = SourceRow(srcRect, dstRect, y);
        uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstPitch) + clipped.left;
        if (sy == previousRow) {
            // Enlarging repeats rows: copy the one just made.
            std::memcpy(out, previousOut, static_cast<size_t>(n) * 4);
            continue;
        }
        const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(sy) * srcPitch);
        for (int32_t i = 0; i < n; ++i) out[i] = in[map[i]];
        previousRow = sy;
        previousOut = reinterpret_cast<uint8_t*>(out);
    }
}

void StretchXrgbKeyed(const uint8_t* src, int32_t srcPitch, Rect srcRect, uint8_t* dst, int32_t dstPitch,
                      Rect dstRect, Rect dstClip, uint32_t keyPixel, std::vector<int32_t>& columnMap) {
    Rect clipped;
    if (!MapColumns(srcRect, dstRect, dstClip, columnMap, &clipped)) return;
    const int32_t n = clipped.Width();
    const int32_t* __restrict map = columnMap.data();
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const int32_t sy = SourceRow(srcRect, dstRect, y);
        uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstPitch) + clipped.left;
        const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(sy) * srcPitch);
        for (int32_t i = 0; i < n; ++i) {
            // Only the low 24 bits carry colour; the fourth byte of a layer pixel is not part of the key.
            if ((out[i] & 0x00FFFFFFu) == keyPixel) out[i] = in[map[i]];
        }
    }
}

}  // namespace plat
