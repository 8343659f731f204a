// Encoder and decoder speed at 352 x 288 on one thread, beside ffmpeg's MPEG-4 encoder on the
// same pictures at a comparable quantiser. Usage: dvr_codec_bench [pictures] [quantiser]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/XvidPrimitives.h"
#include "decoder/PictureDecoder.h"
#include "encoder/FrameEncoder.h"
#include "testkit/M4vWriter.h"
#include "testkit/PictureCompare.h"
#include "testkit/SyntheticScene.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kKeyInterval = 25;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 500;
    const int quantiser = argc > 2 ? std::atoi(argv[2]) : 4;
    codec::InitCodecPrimitives(codec::CpuMode::Detect);

    const size_t pictureSize = codec::I420Size(kWidth, kHeight);
    testkit::SyntheticScene scene(kWidth, kHeight);
    std::vector<uint8_t> raw(pictureSize * pictures);
    for (int n = 0; n < pictures; ++n) scene.Render(n, raw.data() + n * pictureSize);

    auto encoder = encoder::FrameEncoder::Create(kWidth, kHeight, 0);
    std::vector<uint8_t> coded;
    std::vector<size_t> offsets;
    std::vector<uint8_t> out(524288);
    const auto encodeStart = std::chrono::steady_clock::now();
    for (int n = 0; n < pictures; ++n) {
        std::memcpy(encoder->InputBuffer(), raw.data() + n * pictureSize, pictureSize);
        encoder::EncodeParams p;
        p.width = kWidth;
        p.height = kHeight;
        p.inter = n % kKeyInterval != 0;
        p.quantiser = quantiser;
        p.output = out.data();
        p.outputCapacity = out.size();
        const size_t length = encoder->Encode(p);
        offsets.push_back(coded.size());
        coded.insert(coded.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(length));
    }
    const double encodeSeconds = Seconds(encodeStart);
    offsets.push_back(coded.size());

    auto decoder = decoder::PictureDecoder::Create(kWidth, kHeight);
    double psnrSum = 0;
    const auto decodeStart = std::chrono::steady_clock::now();
    for (int n = 0; n < pictures; ++n) {
        int type = 0;
        SYSTEMTIME time{};
        decoder->Decode(coded.data() + offsets[n], offsets[n + 1] - offsets[n], type, time);
    }
    const double decodeSeconds = Seconds(decodeStart);
    // Quality, measured outside the timed loop.
    auto checker = decoder::PictureDecoder::Create(kWidth, kHeight);
    for (int n = 0; n < pictures; ++n) {
        int type = 0;
        SYSTEMTIME time{};
        checker->Decode(coded.data() + offsets[n], offsets[n + 1] - offsets[n], type, time);
        psnrSum += testkit::LumaPsnr(raw.data() + n * pictureSize, checker->Output(), kWidth, kHeight);
    }

    std::printf("pictures: %d at %dx%d, quantiser %d, key picture every %d\n", pictures, kWidth, kHeight, quantiser,
                kKeyInterval);
    std::printf("encoder: %.0f pictures/s (target 400), %.0f bytes/picture, mean luma PSNR %.2f dB\n",
                pictures / encodeSeconds, static_cast<double>(coded.size()) / pictures, psnrSum / pictures);
    std::printf("decoder: %.0f pictures/s (target 1000)\n", pictures / decodeSeconds);

    testkit::TempFolder folder;
    const std::string yuv = folder.File("source.yuv");
    const std::string m4v = folder.File("ffmpeg.m4v");
    if (folder.Path().empty() || !testkit::WriteWholeFile(yuv, raw)) {
        std::printf("ffmpeg: no temporary folder\n");
        return 0;
    }
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -f rawvideo -pix_fmt yuv420p -s 352x288 -r 25 -i '" +
                                yuv + "' -threads 1 -c:v mpeg4 -qscale:v " + std::to_string(quantiser) + " -g " +
                                std::to_string(kKeyInterval) + " -bf 0 -f m4v -y '" + m4v + "'";
    const auto ffmpegStart = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double ffmpegSeconds = Seconds(ffmpegStart);
    if (status != 0) {
        std::printf("ffmpeg: not run (status %d)\n", status);
        return 0;
    }
    const auto ffmpegBytes = testkit::ReadWholeFile(m4v);
    std::printf("ffmpeg mpeg4 (one thread, process start and file reading included): %.0f pictures/s, %.0f bytes/picture\n",
                pictures / ffmpegSeconds, static_cast<double>(ffmpegBytes.size()) / pictures);
    std::printf("encoder speed relative to ffmpeg: %.2f\n", ffmpegSeconds / encodeSeconds);
    return 0;
}
