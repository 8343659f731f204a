#pragma once
// Coded pictures for decoder tests, made with the engine's encoder.
#include <cstring>
#include <vector>

#include "codec/XvidPrimitives.h"
#include "decoder/PictureDecoder.h"
#include "encoder/FrameEncoder.h"
#include "testkit/SyntheticScene.h"

namespace fixtures {

struct CodedPicture {
    std::vector<uint8_t> bytes;
    size_t macroblockEndBit = 0;
    std::vector<uint8_t> reconstruction;  // the encoder's own picture, I420
};

// Pictures of the moving scene: an intra picture then `inters` inter pictures. The scene moves
// `speedUp` steps every `hold` pictures.
inline std::vector<CodedPicture> CodeScene(int width, int height, int inters, int quantiser = 4, int speedUp = 1,
                                           int hold = 1) {
    codec::InitCodecPrimitives(codec::CpuMode::PlainC);
    std::vector<CodedPicture> pictures;
    testkit::SyntheticScene scene(width, height, 11);
    auto e = encoder::FrameEncoder::Create(width, height, 40);
    std::vector<uint8_t> out(524288);
    for (int n = 0; n <= inters; ++n) {
        scene.Render(n / hold * speedUp, e->InputBuffer());
        encoder::EncodeParams p;
        p.width = width;
        p.height = height;
        p.inter = n > 0;
        p.quantiser = quantiser;
        p.output = out.data();
        p.outputCapacity = out.size();
        p.frameTime.wYear = 2021;
        p.frameTime.wMonth = 7;
        p.frameTime.wDay = 8;
        p.frameTime.wSecond = static_cast<uint16_t>(n % 60);
        const size_t length = e->Encode(p);
        std::vector<uint8_t> reconstruction(codec::I420Size(width, height));
        e->Reconstruction().CopyToI420(reconstruction.data(), width, height);
        pictures.push_back({std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(length)),
                            e->LastStats().macroblockEndBit, std::move(reconstruction)});
    }
    return pictures;
}

// Decodes and returns the picture type (0 when not set).
inline int Decode(decoder::PictureDecoder& d, const std::vector<uint8_t>& bytes, SYSTEMTIME* time = nullptr) {
    int type = 0;
    SYSTEMTIME t{};
    d.Decode(bytes.data(), bytes.size(), type, time ? *time : t);
    return type;
}

inline std::vector<uint8_t> Output(const decoder::PictureDecoder& d) {
    return std::vector<uint8_t>(d.Output(), d.Output() + codec::I420Size(d.Width(), d.Height()));
}

}  // namespace fixtures
