/*
 * Probes the processor once, on first use, and keeps the result as a bit mask for later callers.
 */
#include "plat/CpuFeatures.h"

#include <cstdlib>

namespace plat {
namespace {

uint32_t Detect() {
    uint32_t found = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) found |= kCpuSse2;
    if (__builtin_cpu_supports("ssse3")) found |= kCpuSsse3;
    if (__builtin_cpu_supports("avx2")) found |= kCpuAvx2;
#endif
    if (const char* mask = std::getenv("DVR_CPU_FEATURES"); mask != nullptr && *mask != '\0') {
        // The setting can only remove bits; base 0 also accepts hex and octal.
        found &= static_cast<uint32_t>(std::strtoul(mask, nullptr, 0));
    }
    return found;
}

}  // namespace

uint32_t CpuFeatures() {
    static const uint32_t features = Detect();
    return features;
}

}  // namespace plat
