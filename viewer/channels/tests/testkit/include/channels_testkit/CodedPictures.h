/*
 * Supplies both ends of a decoding test: coded input and the picture it should decode to.
 * CodeScene renders and encodes a moving sequence, StreamPacket wraps one coded picture for a
 * channel, and DecodeAll gives the reference output for the same list.
 */
#pragma once
// Coded pictures for the viewer's tests, made with the engine's encoder from a synthetic scene,
// and transport packets holding them.
#include <cstring>
#include <vector>

#include "channels/ViewerDefs.h"
#include "codec/XvidPrimitives.h"
#include "decoder/PictureDecoder.h"
#include "encoder/FrameEncoder.h"
#include "testkit/SyntheticScene.h"

namespace kvl::testing {

// An intra picture then `inters` inter pictures; picture n carries 2021-07-08 10:20:n.
inline std::vector<std::vector<uint8_t>> CodeScene(int width, int height, int inters) {
    // This has to come before the encoder runs. DecodeAll does no such set-up itself, so call
    // CodeScene first.
    codec::InitCodecPrimitives(codec::CpuMode::PlainC);
    std::vector<std::vector<uint8_t>> pictures;
    testkit::SyntheticScene scene(width, height, 11);
    auto e = encoder::FrameEncoder::Create(width, height, 40);
    std::vector<uint8_t> out(524288);
    // The bound is inclusive: inters = 2 gives pictures 0, 1 and 2, of which only picture 0 is
    // intra.
    for (int n = 0; n <= inters; ++n) {
        scene.Render(n, e->InputBuffer());
        encoder::EncodeParams p;
        p.width = width;
        p.height = height;
        p.inter = n > 0;
        p.quantiser = 4;
        p.output = out.data();
        p.outputCapacity = out.size();
        p.frameTime.wYear = 2021;
        p.frameTime.wMonth = 7;
        p.frameTime.wDay = 8;
        p.frameTime.wHour = 10;
        p.frameTime.wMinute = 20;
        p.frameTime.wSecond = static_cast<uint16_t>(n % 60);
        const size_t length = e->Encode(p);
        // The output buffer is reused by the next round, so the coded bytes are copied out now.
        pictures.emplace_back(out.begin(), out.begin() + static_cast<ptrdiff_t>(length));
    }
    return pictures;
}

// What a fresh decoder makes of the pictures, in order.
inline std::vector<uint8_t> DecodeAll(int width, int height, const std::vector<std::vector<uint8_t>>& pictures) {
    // One decoder takes the whole list, since inter pictures need its earlier output; only the
    // last picture is returned.
    auto d = decoder::PictureDecoder::Create(width, height);
    for (const auto& p : pictures) {
        int type = 0;
        SYSTEMTIME t{};
        d->Decode(p.data(), p.size(), type, t);
    }
    // Luma takes width * height bytes and the two chroma planes a quarter of that each. The copy
    // outlives the decoder.
    const size_t size = static_cast<size_t>(width) * height * 3 / 2;
    return std::vector<uint8_t>(d->Output(), d->Output() + size);
}

// The head starts with id, kind and payload length at offsets 0, 4 and 8; the rest of it stays
// zero. An empty payload gives a packet of the head alone.
inline std::vector<uint8_t> StreamPacket(int32_t id, int32_t kind, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> packet(kStreamHeadSize + payload.size());
    PutLe32(packet.data(), id);
    PutLe32(packet.data() + 4, kind);
    PutLe32(packet.data() + 8, static_cast<int32_t>(payload.size()));
    if (!payload.empty()) std::memcpy(packet.data() + kStreamHeadSize, payload.data(), payload.size());
    return packet;
}

}  // namespace kvl::testing
