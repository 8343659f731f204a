#pragma once
// The processor's vector instruction sets, detected once. Code with a faster routine for some
// of them picks it once at start from these flags and calls it through a function pointer, so
// no row loop asks again.
#include <cstdint>

namespace plat {

enum CpuFeature : uint32_t {
    kCpuSse2 = 1u << 0,
    kCpuSsse3 = 1u << 1,
    kCpuAvx2 = 1u << 2,
};

// The features of the processor this runs on (0 off x86-64). DVR_CPU_FEATURES, when set, masks
// them (a number: 0 for the plain routines everywhere), to run or compare the plain paths.
uint32_t CpuFeatures();

}  // namespace plat
