#pragma once
#include <cstdint>

namespace plat::pixels {

// x * 256 + 0.5 and x * 8192 + 0.5, truncated (x positive): the scaled factors of the colour
// conversions.
constexpr int32_t ToFixed256(double x) { return static_cast<int32_t>(x * 256.0 + 0.5); }
constexpr int32_t ToFixed8192(double x) { return static_cast<int32_t>(x * 8192.0 + 0.5); }

}  // namespace plat::pixels
