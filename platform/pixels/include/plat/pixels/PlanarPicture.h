#pragma once
// Where the three planes of a 4:2:0 picture lie in memory, so that a picture can be written
// straight into whatever buffer takes it: an engine picture (planes packed one after another,
// pitch = width) or the inside of an encoder's edged picture (wider pitches).
#include <cstddef>
#include <cstdint>

namespace plat::pixels {

struct PlanarTarget {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int lumaPitch = 0;
    int chromaPitch = 0;
};

struct PlanarSource {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int lumaPitch = 0;
    int chromaPitch = 0;
};

// The planes of an engine picture of width x height (I420: Y, U, V).
PlanarTarget EnginePictureTarget(uint8_t* picture, int width, int height);
PlanarSource EnginePictureSource(const uint8_t* picture, int width, int height);
inline PlanarSource AsSource(const PlanarTarget& t) { return {t.y, t.u, t.v, t.lumaPitch, t.chromaPitch}; }

// Copies the width x height luma and width / 2 x height / 2 chroma samples row by row.
void CopyPlanes(const PlanarSource& from, const PlanarTarget& to, int width, int height);

}  // namespace plat::pixels
