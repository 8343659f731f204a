// The no-video mode: pictures of a lost signal are coded once and then repeated cheaply.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/BitReader.h"
#include "codec/PictureHeader.h"
#include "decoder/PictureDecoder.h"
#include "encoder/FrameEncoder.h"
#include "encoder/NoVideoStore.h"
#include "testkit/SyntheticScene.h"

using namespace encoder;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

class NoVideo : public ::testing::Test {
protected:
    void SetUp() override { NoVideoStore::Instance().Clear(); }
    void TearDown() override { NoVideoStore::Instance().Clear(); }

    size_t Code(FrameEncoder& e, bool inter, bool noVideo, int second, int* motion = nullptr) {
        scene.Render(second, e.InputBuffer());
        EncodeParams p;
        p.width = kWidth;
        p.height = kHeight;
        p.inter = inter;
        p.noVideo = noVideo;
        p.motion = motion ? 1 : 0;
        p.quantiser = 3;
        p.output = out.data();
        p.outputCapacity = out.size();
        p.frameTime.wYear = 2020;
        p.frameTime.wMonth = 2;
        p.frameTime.wDay = 29;
        p.frameTime.wSecond = static_cast<uint16_t>(second);
        const size_t length = e.Encode(p);
        if (motion) *motion = p.motion;
        return length;
    }
    codec::PictureHeader Header(size_t length) {
        codec::BitReader r(out.data(), length);
        codec::PictureHeader h;
        codec::ReadPictureHeader(r, h);
        return h;
    }

    testkit::SyntheticScene scene{kWidth, kHeight};
    std::vector<uint8_t> out = std::vector<uint8_t>(524288);
};

}  // namespace

TEST_F(NoVideo, LostSignalIsCodedAllIntraOnceThenRepeated) {
    auto e = FrameEncoder::Create(kWidth, kHeight, 1);
    Code(*e, false, false, 0);
    Code(*e, true, false, 1);
    // The signal goes: an inter request is coded with every macroblock intra, motion 2.
    int motion = 0;
    size_t length = Code(*e, true, true, 2, &motion);
    EXPECT_EQ(motion, kMotionSignalChanged);
    EXPECT_EQ(Header(length).codingType, codec::kPictureInter);
    EXPECT_FALSE(Header(length).notCoded);
    EXPECT_EQ(e->LastStats().intraMacroblocks, 22 * 18);
    // While it stays lost and nothing is stored, inter requests are header-only pictures.
    length = Code(*e, true, true, 3, &motion);
    EXPECT_EQ(motion, kMotionNone);
    EXPECT_EQ(length, 24u);
    EXPECT_TRUE(Header(length).notCoded);
    // The first intra request is coded at quantiser 5 and stored for every channel.
    length = Code(*e, false, true, 4);
    EXPECT_EQ(Header(length).quantiser, kNoVideoQuantiser);
    EXPECT_EQ(NoVideoStore::Instance().Length(), length);
    const std::vector<uint8_t> stored(out.begin(), out.begin() + static_cast<ptrdiff_t>(length));
    // Another channel's intra request gets a copy stamped with its own time.
    auto other = FrameEncoder::Create(kWidth, kHeight, 5);
    Code(*other, false, false, 0);
    Code(*other, false, true, 5);  // its own change of signal codes all-intra...
    const size_t copy = Code(*other, false, true, 17);
    ASSERT_EQ(copy, stored.size());
    EXPECT_EQ(out[13], 17);  // seconds byte re-stamped
    EXPECT_EQ(0, std::memcmp(out.data() + 16, stored.data() + 16, copy - 16));
    // ...and inter requests return time-code pictures.
    EXPECT_EQ(Code(*other, true, true, 18), 24u);
    uint8_t timeCode[24];
    SYSTEMTIME t{};
    t.wYear = 2020;
    t.wMonth = 2;
    t.wDay = 29;
    t.wSecond = 18;
    codec::WriteTimeCodePicture(timeCode, t);
    EXPECT_EQ(0, std::memcmp(out.data(), timeCode, 24));
    // The signal returns: all-intra again and motion 2.
    length = Code(*e, true, false, 20, &motion);
    EXPECT_EQ(motion, kMotionSignalChanged);
    EXPECT_EQ(e->LastStats().intraMacroblocks, 22 * 18);
}

TEST_F(NoVideo, HeaderOnlyPicturesKeepTheReferenceTheDecoderKeeps) {
    auto e = FrameEncoder::Create(kWidth, kHeight, 1);
    auto d = decoder::PictureDecoder::Create(kWidth, kHeight);
    std::vector<uint8_t> recon(codec::I420Size(kWidth, kHeight));
    auto decode = [&](size_t length) {
        int type = 0;
        SYSTEMTIME t{};
        d->Decode(out.data(), length, type, t);
        e->Reconstruction().CopyToI420(recon.data(), kWidth, kHeight);
        return std::memcmp(recon.data(), d->Output(), recon.size()) == 0;
    };
    EXPECT_TRUE(decode(Code(*e, false, false, 0)));
    EXPECT_TRUE(decode(Code(*e, true, true, 1)));   // lost: all-intra
    EXPECT_TRUE(decode(Code(*e, true, true, 2)));   // header only
    EXPECT_TRUE(decode(Code(*e, true, true, 3)));   // header only
    EXPECT_TRUE(decode(Code(*e, true, false, 4)));  // back: all-intra
    EXPECT_TRUE(decode(Code(*e, true, false, 5)));  // inter again
}

TEST_F(NoVideo, StoreRefusesPicturesBeyondItsCapacity) {
    std::vector<uint8_t> big(1000, 1);
    EXPECT_FALSE(NoVideoStore::Instance().Store(big.data(), big.size(), 999));
    EXPECT_EQ(NoVideoStore::Instance().Length(), 0u);
    EXPECT_TRUE(NoVideoStore::Instance().Store(big.data(), big.size(), 1000));
    std::vector<uint8_t> small(100);
    EXPECT_EQ(NoVideoStore::Instance().CopyTo(small.data(), small.size()), 0u);
    // Destroying the instance with codec id 0 frees the shared picture.
    { auto zero = FrameEncoder::Create(kWidth, kHeight, 0); }
    EXPECT_EQ(NoVideoStore::Instance().Length(), 0u);
}
