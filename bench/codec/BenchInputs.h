#pragma once
// The picture sequences the codec bench codes, each held in memory as packed I420 pictures.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Sequence {
    std::string name;
    int width = 0;
    int height = 0;
    int quantiser = 0;
    std::vector<std::vector<uint8_t>> pictures;
};

// The codec testkit's synthetic scene: panning texture and two moving objects.
Sequence SyntheticSequence(int width, int height, int count, int quantiser);
// What a real camera gives: a test pattern panning slowly, with fresh sensor noise in every picture.
Sequence CameraSequence(int width, int height, int count, int quantiser);
// The virtual capture board's test card (one PAL channel), frame counter running.
Sequence BoardCardSequence(int count, int quantiser);
// The hard case of a camera at night: a detailed pattern panning by 1.5 samples across and half
// a sample down per picture, a textured object crossing it faster, and strong sensor noise,
// fresh in every picture, over all of it.
Sequence NoisyMotionSequence(int width, int height, int count, int quantiser);

}  // namespace bench
