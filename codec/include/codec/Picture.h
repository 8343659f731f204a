#pragma once
// A planar 4:2:0 picture with replicated edges around each plane, so that motion vectors
// pointing up to 16 pixels (plus one for half samples) outside the picture read the nearest
// edge sample, as the standard's unrestricted vectors require. A picture made without edges
// leaves that to its readers (PredictMacroblock fetches such samples itself); for a size of
// whole macroblocks its planes are then one packed I420 picture.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec {

constexpr int kLumaEdge = 32;
constexpr int kChromaEdge = kLumaEdge / 2;

class EdgedPicture {
public:
    // Area rounded up to whole macroblocks, with edges of `lumaEdge` luma samples (half that in
    // chroma) or none; false when the size is not positive.
    bool Allocate(int width, int height, int lumaEdge = kLumaEdge);

    int Width() const { return width_; }    // macroblock-aligned
    int Height() const { return height_; }
    int LumaStride() const { return lumaStride_; }
    int ChromaStride() const { return chromaStride_; }
    int LumaEdge() const { return lumaEdge_; }
    // True when the planes follow one another with no gap: Y() is a packed I420 picture of
    // Width() x Height().
    bool Packed() const;

    uint8_t* Y() { return y_; }
    uint8_t* U() { return u_; }
    uint8_t* V() { return v_; }
    const uint8_t* Y() const { return y_; }
    const uint8_t* U() const { return u_; }
    const uint8_t* V() const { return v_; }
    uint8_t* Plane(int index) { return index == 0 ? y_ : (index == 1 ? u_ : v_); }
    const uint8_t* Plane(int index) const { return index == 0 ? y_ : (index == 1 ? u_ : v_); }

    void Fill(uint8_t luma, uint8_t chroma);
    // Replicates the samples of the top-left width x height area into everything around it.
    void ExtendEdges(int width, int height);
    // Copies an I420 picture of width x height (planes packed one after another) in or out.
    void CopyFromI420(const uint8_t* picture, int width, int height);
    void CopyToI420(uint8_t* picture, int width, int height) const;

private:
    int width_ = 0;
    int height_ = 0;
    int lumaStride_ = 0;
    int chromaStride_ = 0;
    int lumaEdge_ = kLumaEdge;
    int chromaEdge_ = kChromaEdge;
    std::vector<uint8_t> storage_;
    uint8_t* y_ = nullptr;
    uint8_t* u_ = nullptr;
    uint8_t* v_ = nullptr;
};

// Size in bytes of a packed I420 picture.
inline size_t I420Size(int width, int height) {
    return static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2);
}

}  // namespace codec
