/*
 * Describes a picture held in one block of memory as three plane pointers with their pitches, and
 * copies planes between two such descriptions whose pitches may differ. The descriptions only
 * point into the caller's buffer, which must outlive them.
 */
#include "plat/pixels/PlanarPicture.h"

#include <cstring>

namespace plat::pixels {
namespace {

void CopyPlane(const uint8_t* from, int fromPitch, uint8_t* to, int toPitch, int width, int rows) {
    // Only when neither side has padding do the rows follow one another without gaps, so that one
    // copy does. Otherwise width bytes a row are copied and the target's padding keeps its
    // content.
    if (fromPitch == width && toPitch == width) {
        std::memcpy(to, from, static_cast<size_t>(width) * rows);
        return;
    }
    for (int row = 0; row < rows; ++row) {
        std::memcpy(to + static_cast<ptrdiff_t>(row) * toPitch, from + static_cast<ptrdiff_t>(row) * fromPitch,
                    static_cast<size_t>(width));
    }
}

}  // namespace

PlanarTarget EnginePictureTarget(uint8_t* picture, int width, int height) {
    const size_t luma = static_cast<size_t>(width) * height;
    return {picture, picture + luma, picture + luma + luma / 4, width, width / 2};
}

PlanarSource EnginePictureSource(const uint8_t* picture, int width, int height) {
    const size_t luma = static_cast<size_t>(width) * height;
    return {picture, picture + luma, picture + luma + luma / 4, width, width / 2};
}

void CopyPlanes(const PlanarSource& from, const PlanarTarget& to, int width, int height) {
    CopyPlane(from.y, from.lumaPitch, to.y, to.lumaPitch, width, height);
    CopyPlane(from.u, from.chromaPitch, to.u, to.chromaPitch, width / 2, height / 2);
    CopyPlane(from.v, from.chromaPitch, to.v, to.chromaPitch, width / 2, height / 2);
}

}  // namespace plat::pixels
