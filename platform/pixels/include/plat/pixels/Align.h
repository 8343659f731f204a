#pragma once
#include <cstddef>
#include <cstdint>

namespace plat::pixels {

// The next multiple of a (a power of two) strictly above p: an address that is already
// aligned moves up by a whole step. Buffers are therefore allocated a bytes larger than used.
constexpr uintptr_t AlignUp(uintptr_t p, uintptr_t a) { return p - (p & (a - 1)) + a; }

template <typename T>
T* AlignUp(T* p, size_t a) {
    return reinterpret_cast<T*>(AlignUp(reinterpret_cast<uintptr_t>(p), static_cast<uintptr_t>(a)));
}

}  // namespace plat::pixels
