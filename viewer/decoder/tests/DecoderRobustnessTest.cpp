// Bad input never makes the decoder read or write outside its buffers: truncated, corrupted
// and oversized pictures, impossible header values and a deterministic fuzz. Each input is
// copied into a buffer of exactly its size, so a sanitizer build catches any overread.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "DecoderFixtures.h"
#include "codec/PictureHeader.h"

using namespace decoder;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

int64_t DecodeExact(PictureDecoder& d, const std::vector<uint8_t>& bytes, size_t size, int& type) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size > 0 ? size : 1]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size), exact.get());
    SYSTEMTIME t{};
    return d.Decode(exact.get(), size, type, t);
}

const std::vector<fixtures::CodedPicture>& Seeds() {
    static const auto pictures = fixtures::CodeScene(kWidth, kHeight, 6, 3, 4);
    return pictures;
}

}  // namespace

TEST(DecoderRobustness, TruncatedPicturesDecodeOnlyWhatArrived) {
    auto d = PictureDecoder::Create(kWidth, kHeight);
    for (const auto& picture : Seeds()) {
        const size_t full = picture.bytes.size();
        for (size_t size = 0; size < full; size += 1 + size / 8) {
            int type = 0;
            const int64_t result = DecodeExact(*d, picture.bytes, size, type);
            if (size < codec::kTimeCodePictureSize) {
                EXPECT_EQ(result, -1);
            } else {
                EXPECT_EQ(result, static_cast<int64_t>(full));
            }
        }
        int type = 0;
        EXPECT_EQ(DecodeExact(*d, picture.bytes, full, type), static_cast<int64_t>(full));
    }
    // A picture cut in its macroblock data is marked damaged, the rest taken from the reference.
    int type = 0;
    DecodeExact(*d, Seeds()[0].bytes, Seeds()[0].bytes.size() / 2, type);
    EXPECT_TRUE(d->LastPictureDamaged());
}

TEST(DecoderRobustness, LengthFieldsAndHeaderValuesThatCannotBe) {
    auto d = PictureDecoder::Create(kWidth, kHeight);
    int type = 0;
    // A length field far beyond the bytes received.
    auto huge = Seeds()[0].bytes;
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    EXPECT_EQ(DecodeExact(*d, huge, huge.size(), type), 0xFFFFFFFFll);
    EXPECT_FALSE(d->LastPictureDamaged());
    // fcode 0 in a coded inter picture reads like fcode 1 for the zero vectors it can hold.
    auto still = fixtures::CodeScene(kWidth, kHeight, 1, 4, 0);
    auto zeroFcode = still[1].bytes;
    ASSERT_EQ((zeroFcode[20] >> 2) & 7, 1);
    zeroFcode[20] &= static_cast<uint8_t>(~0x1C);
    auto a = PictureDecoder::Create(kWidth, kHeight);
    auto b = PictureDecoder::Create(kWidth, kHeight);
    fixtures::Decode(*a, still[0].bytes);
    fixtures::Decode(*b, still[0].bytes);
    EXPECT_EQ(fixtures::Decode(*a, still[1].bytes), kPictureTypeInter);
    EXPECT_EQ(fixtures::Decode(*b, zeroFcode), kPictureTypeInter);
    EXPECT_EQ(fixtures::Output(*a), fixtures::Output(*b));
    // Quantiser 0 in a coded picture, and coding types 2 and 3, leave the output alone.
    const auto before = fixtures::Output(*b);
    auto noQuantiser = Seeds()[0].bytes;
    noQuantiser[23] = 0;
    noQuantiser[24] &= 0x7F;
    type = 0;
    DecodeExact(*b, noQuantiser, noQuantiser.size(), type);
    EXPECT_EQ(type, 0);
    for (uint8_t codingType : {2, 3}) {
        auto odd = Seeds()[1].bytes;
        odd[20] = static_cast<uint8_t>((odd[20] & 0x3F) | (codingType << 6));
        DecodeExact(*b, odd, odd.size(), type);
        EXPECT_EQ(type, 0);
    }
    EXPECT_EQ(fixtures::Output(*b), before);
    // Zero width or height is refused as not fitting.
    auto zeroWidth = Seeds()[0].bytes;
    zeroWidth[20] &= 0xC0;
    zeroWidth[21] &= 0x3F;
    DecodeExact(*b, zeroWidth, zeroWidth.size(), type);
    EXPECT_EQ(type, 0);
}

TEST(DecoderRobustness, DeterministicFuzz) {
    std::mt19937 rng(20240517);
    auto d = PictureDecoder::Create(kWidth, kHeight);
    const auto& seeds = Seeds();
    int decoded = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::vector<uint8_t> bytes = seeds[rng() % seeds.size()].bytes;
        switch (rng() % 5) {
        case 0:  // a few random bytes changed
            for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            break;
        case 1:  // single bit flips in the macroblock data
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) {
                const size_t at = 24 + rng() % (bytes.size() - 24);
                bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            break;
        case 2:  // truncated and corrupted
            bytes.resize(24 + rng() % (bytes.size() - 23));
            bytes[rng() % bytes.size()] ^= 0xFF;
            break;
        case 3:  // random bytes after a valid header
            for (size_t i = 25; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rng());
            break;
        default:  // header fields scrambled
            for (size_t i = 16; i < 26 && i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rng());
            break;
        }
        int type = 0;
        if (DecodeExact(*d, bytes, bytes.size(), type) >= 0 && type != 0) ++decoded;
    }
    EXPECT_GT(decoded, 1000);
    // After all that, a valid intra picture decodes as it always does.
    auto fresh = PictureDecoder::Create(kWidth, kHeight);
    fixtures::Decode(*fresh, seeds[0].bytes);
    fixtures::Decode(*d, seeds[0].bytes);
    EXPECT_EQ(fixtures::Output(*d), fixtures::Output(*fresh));
}
