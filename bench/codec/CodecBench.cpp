// Encoder and decoder speed beside libavcodec's MPEG-4 part 2 encoder and decoder, in one
// process on the same pictures held in memory, as thread CPU time over several rounds.
// Both encoders code at the same fixed quantiser with the same key-picture interval and the same
// tools (one half-sample vector per macroblock, SAD-based decisions, no rate-distortion search);
// both decoders read the same stream (ours, wrapped as a standard elementary stream for
// libavcodec). Sizes are also compared at equal PSNR: libavcodec's size at our PSNR is read off
// its results one quantiser either side.
// Usage: dvr_codec_bench [pictures per input] [rounds] [only the inputs whose name holds this]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AvCodec.h"
#include "BenchInputs.h"
#include "CpuTimer.h"
#include "codec/XvidPrimitives.h"
#include "decoder/PictureDecoder.h"
#include "encoder/FrameEncoder.h"
#include "testkit/M4vWriter.h"
#include "testkit/PictureCompare.h"

namespace {

constexpr int kKeyInterval = 25;
constexpr size_t kOutputCapacity = 1 << 20;

// Coded pictures, one byte string each.
using Stream = std::vector<std::vector<uint8_t>>;

struct Coded {
    Stream pictures;
    std::vector<size_t> macroblockEndBits;
    double seconds = 0;
};

constexpr uint64_t kDigestStart = 14695981039346656037ull;

// FNV-1a over bytes, continued from h.
uint64_t DigestBytes(uint64_t h, const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// Over every coded byte: equal digests show that a change kept the encoder's output identical.
uint64_t Digest(const Stream& s) {
    uint64_t h = kDigestStart;
    for (const auto& picture : s) h = DigestBytes(h, picture.data(), picture.size());
    return h;
}

size_t TotalBytes(const Stream& s) {
    size_t total = 0;
    for (const auto& p : s) total += p.size();
    return total;
}

Coded EncodeOurs(const bench::Sequence& s) {
    Coded c;
    auto encoder = encoder::FrameEncoder::Create(s.width, s.height, 1);
    if (!encoder) {
        return c;
    }
    std::vector<uint8_t> out(kOutputCapacity);
    const size_t pictureSize = s.pictures.front().size();
    const double start = bench::ThreadCpuSeconds();
    for (size_t n = 0; n < s.pictures.size(); ++n) {
        std::memcpy(encoder->InputBuffer(), s.pictures[n].data(), pictureSize);
        encoder::EncodeParams p;
        p.width = s.width;
        p.height = s.height;
        p.inter = n % kKeyInterval != 0;
        p.quantiser = s.quantiser;
        p.output = out.data();
        p.outputCapacity = out.size();
        const size_t length = encoder->Encode(p);
        c.pictures.emplace_back(out.begin(), out.begin() + static_cast<ptrdiff_t>(length));
        c.macroblockEndBits.push_back(encoder->LastStats().macroblockEndBit);
    }
    c.seconds = bench::ThreadCpuSeconds() - start;
    return c;
}

Coded EncodeReference(const bench::Sequence& s, int quantiser) {
    Coded c;
    bench::AvEncoder encoder(s.width, s.height, quantiser, kKeyInterval);
    if (!encoder.Ready()) {
        return c;
    }
    std::vector<uint8_t> packet;
    const double start = bench::ThreadCpuSeconds();
    for (const auto& picture : s.pictures) {
        encoder.Encode(picture.data(), packet);
        c.pictures.push_back(packet);
    }
    c.seconds = bench::ThreadCpuSeconds() - start;
    return c;
}

// With psnr set, also the mean luma PSNR and, with digest set, a digest of every decoded picture
// (equal digests show that a change kept the decoder's output identical).
double DecodeOurs(const bench::Sequence& s, const Stream& stream, double* psnr, uint64_t* digest = nullptr) {
    auto decoder = decoder::PictureDecoder::Create(s.width, s.height);
    if (!decoder) {
        return 0;
    }
    double psnrSum = 0;
    const double start = bench::ThreadCpuSeconds();
    for (size_t n = 0; n < stream.size(); ++n) {
        int type = 0;
        SYSTEMTIME time{};
        decoder->Decode(stream[n].data(), stream[n].size(), type, time);
        if (psnr) psnrSum += testkit::LumaPsnr(s.pictures[n].data(), decoder->Output(), s.width, s.height);
        if (digest) *digest = DigestBytes(*digest, decoder->Output(), s.pictures[n].size());
    }
    const double seconds = bench::ThreadCpuSeconds() - start;
    if (psnr) *psnr = psnrSum / static_cast<double>(stream.size());
    return seconds;
}

// Decodes with libavcodec; counts pictures it could not decode cleanly in *failures.
double DecodeReference(const bench::Sequence& s, const Stream& stream, double* psnr, int* failures) {
    bench::AvDecoder decoder(failures != nullptr);
    if (!decoder.Ready()) {
        return 0;
    }
    std::vector<uint8_t> picture;
    double psnrSum = 0;
    int failed = 0;
    const double start = bench::ThreadCpuSeconds();
    for (size_t n = 0; n < stream.size(); ++n) {
        const bool ok = decoder.Decode(stream[n].data(), stream[n].size(), psnr ? &picture : nullptr);
        failed += ok ? 0 : 1;
        if (psnr && picture.size() == s.pictures[n].size()) {
            psnrSum += testkit::LumaPsnr(s.pictures[n].data(), picture.data(), s.width, s.height);
        }
    }
    const double seconds = bench::ThreadCpuSeconds() - start;
    if (psnr) *psnr = psnrSum / static_cast<double>(stream.size());
    if (failures) *failures = failed;
    return seconds;
}

// Our pictures as a standard elementary stream, one packet per picture (the first carries the VOL).
Stream Rewrap(const bench::Sequence& s, const Coded& ours) {
    testkit::M4vWriter writer(s.width, s.height);
    Stream packets;
    size_t from = 0;
    for (size_t n = 0; n < ours.pictures.size(); ++n) {
        writer.Add(ours.pictures[n].data(), ours.pictures[n].size(), ours.macroblockEndBits[n]);
        const auto& bytes = writer.Bytes();
        packets.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
        from = bytes.size();
    }
    return packets;
}

void PrintRow(const char* what, bench::RoundTimes t, size_t pictures) {
    const double n = static_cast<double>(pictures);
    std::printf("  %-22s ms/picture %7.3f min %7.3f median %7.3f max  %6.0f pictures/s\n", what, 1e3 * t.min / n,
                1e3 * t.median / n, 1e3 * t.max / n, n / t.median);
}

// Bytes per picture and mean luma PSNR of one coded sequence.
struct Quality {
    double bytes = 0;
    double psnr = 0;
};

// libavcodec's bytes per picture at a given PSNR, from its results at neighbouring quantisers:
// the logarithm of the size taken as linear in PSNR between the two points around it (or the
// two nearest when it lies outside them).
double ReferenceBytesAt(double psnr, std::vector<Quality> points) {
    std::sort(points.begin(), points.end(), [](const Quality& a, const Quality& b) { return a.psnr < b.psnr; });
    size_t i = 1;
    while (i + 1 < points.size() && points[i].psnr < psnr) ++i;
    const Quality& a = points[i - 1];
    const Quality& b = points[i];
    if (b.psnr - a.psnr < 1e-9) return a.bytes;
    const double t = (psnr - a.psnr) / (b.psnr - a.psnr);
    return std::exp(std::log(a.bytes) + t * (std::log(b.bytes) - std::log(a.bytes)));
}

struct Result {
    bench::RoundTimes encoderRatio;  // ours / libavcodec, paired by round
    bench::RoundTimes decoderRatio;
    double bytesAtEqualPsnr = 0;     // ours / libavcodec's at our PSNR
};

Result Measure(const bench::Sequence& s, int rounds) {
    std::printf("%s, %dx%d, quantiser %d, %zu pictures, key picture every %d\n", s.name.c_str(), s.width, s.height,
                s.quantiser, s.pictures.size(), kKeyInterval);
    // Rounds alternate between the codecs, so that both see the same machine load; each round's
    // ratio compares the two runs next to each other.
    Coded ours = EncodeOurs(s);
    Coded reference;
    const Stream wrapped = Rewrap(s, ours);
    std::vector<double> oursEncodeSeconds, referenceEncodeSeconds, oursDecodeSeconds, referenceDecodeSeconds;
    std::vector<double> encoderRatios, decoderRatios;
    for (int round = 0; round < rounds; ++round) {
        ours = EncodeOurs(s);
        oursEncodeSeconds.push_back(ours.seconds);
        reference = EncodeReference(s, s.quantiser);
        referenceEncodeSeconds.push_back(reference.seconds);
        oursDecodeSeconds.push_back(DecodeOurs(s, ours.pictures, nullptr));
        referenceDecodeSeconds.push_back(DecodeReference(s, wrapped, nullptr, nullptr));
        encoderRatios.push_back(oursEncodeSeconds.back() / referenceEncodeSeconds.back());
        decoderRatios.push_back(oursDecodeSeconds.back() / referenceDecodeSeconds.back());
    }
    const auto oursEncode = bench::Summarise(oursEncodeSeconds);
    const auto referenceEncode = bench::Summarise(referenceEncodeSeconds);
    const auto oursDecode = bench::Summarise(oursDecodeSeconds);
    const auto referenceDecode = bench::Summarise(referenceDecodeSeconds);

    // Quality and conformance, outside the timed runs.
    const double n = static_cast<double>(s.pictures.size());
    Quality oursQuality{static_cast<double>(TotalBytes(ours.pictures)) / n, 0};
    Quality referenceQuality{static_cast<double>(TotalBytes(reference.pictures)) / n, 0};
    double crossPsnr = 0;
    int failures = 0;
    uint64_t decodedDigest = kDigestStart;
    DecodeOurs(s, ours.pictures, &oursQuality.psnr, &decodedDigest);
    DecodeReference(s, reference.pictures, &referenceQuality.psnr, nullptr);
    DecodeReference(s, wrapped, &crossPsnr, &failures);
    // libavcodec one quantiser finer and coarser, for its size at our PSNR.
    std::vector<Quality> referenceCurve{referenceQuality};
    for (int q : {s.quantiser - 1, s.quantiser + 1}) {
        if (q < 1 || q > 31) continue;
        const Coded other = EncodeReference(s, q);
        Quality point{static_cast<double>(TotalBytes(other.pictures)) / n, 0};
        DecodeReference(s, other.pictures, &point.psnr, nullptr);
        referenceCurve.push_back(point);
    }
    const double referenceBytesAtOurs = ReferenceBytesAt(oursQuality.psnr, referenceCurve);

    PrintRow("encoder (ours)", oursEncode, s.pictures.size());
    PrintRow("encoder (libavcodec)", referenceEncode, s.pictures.size());
    PrintRow("decoder (ours)", oursDecode, s.pictures.size());
    PrintRow("decoder (libavcodec)", referenceDecode, s.pictures.size());
    std::printf("  size: ours %.0f bytes/picture, libavcodec %.0f; luma PSNR: ours %.3f dB, libavcodec %.3f dB\n",
                oursQuality.bytes, referenceQuality.bytes, oursQuality.psnr, referenceQuality.psnr);
    std::printf("  libavcodec at our PSNR (quantisers %d..%d): %.0f bytes/picture; ours / libavcodec %.3f\n",
                std::max(1, s.quantiser - 1), std::min(31, s.quantiser + 1), referenceBytesAtOurs,
                oursQuality.bytes / referenceBytesAtOurs);
    std::printf("  our stream in libavcodec: %d of %zu pictures with errors, luma PSNR %.2f dB; digest %016llx, "
                "decoded %016llx\n",
                failures, s.pictures.size(), crossPsnr, static_cast<unsigned long long>(Digest(ours.pictures)),
                static_cast<unsigned long long>(decodedDigest));
    Result r{bench::Summarise(encoderRatios), bench::Summarise(decoderRatios),
             oursQuality.bytes / referenceBytesAtOurs};
    std::printf("  time ratio ours / libavcodec by round: encoder %.2f min %.2f median %.2f max, decoder %.2f min "
                "%.2f median %.2f max\n\n",
                r.encoderRatio.min, r.encoderRatio.median, r.encoderRatio.max, r.decoderRatio.min,
                r.decoderRatio.median, r.decoderRatio.max);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    codec::InitCodecPrimitives(codec::CpuMode::Detect);

    const char* only = argc > 3 ? argv[3] : "";
    auto wanted = [only](const char* name) { return std::string(name).find(only) != std::string::npos; };
    std::vector<bench::Sequence> inputs;
    if (wanted("camera-like")) inputs.push_back(bench::CameraSequence(352, 288, pictures, 6));
    if (wanted("synthetic scene")) inputs.push_back(bench::SyntheticSequence(352, 288, pictures, 4));
    if (wanted("board test card")) inputs.push_back(bench::BoardCardSequence(pictures, 4));
    if (wanted("noisy motion CIF")) inputs.push_back(bench::NoisyMotionSequence(352, 288, pictures, 6));
    if (wanted("noisy motion 4CIF")) inputs.push_back(bench::NoisyMotionSequence(704, 576, pictures, 6));

    std::vector<Result> results;
    for (const auto& input : inputs) {
        if (input.pictures.empty()) {
            std::printf("%s: no pictures\n", input.name.c_str());
            return 1;
        }
        results.push_back(Measure(input, rounds));
    }
    std::printf("summary, ours / libavcodec: encoder time by round (goal: at most 0.80), bytes at equal PSNR "
                "(goal: at most 1.00), decoder time by round\n");
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Result& r = results[i];
        std::printf("  %-22s encoder %.2f median (%.2f..%.2f)  bytes %.3f  decoder %.2f median (%.2f..%.2f)\n",
                    inputs[i].name.c_str(), r.encoderRatio.median, r.encoderRatio.min, r.encoderRatio.max,
                    r.bytesAtEqualPsnr, r.decoderRatio.median, r.decoderRatio.min, r.decoderRatio.max);
    }
    return 0;
}
