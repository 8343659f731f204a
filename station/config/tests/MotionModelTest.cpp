#include "MotionModel.h"

#include "ConfigFixture.h"

class MotionModelTest : public ConfigFolder {};

TEST_F(MotionModelTest, MaskReadForThePictureSavedAsFourHundredAndApplied)
{
    const wxString path = Copy("CamMove.xml");
    FakeEngine engine;
    auto make = [&](int height) {
        auto m = std::make_unique<MotionModel>(ConfigContext{2, height == 240 ? 0 : 1, 352, height}, engine);
        EXPECT_TRUE(m->Load(path));
        m->LoadConfig();
        m->OnInitPage();
        return m;
    };
    auto ntsc = make(240);
    EXPECT_EQ(ntsc->BlockCount(), 330);
    EXPECT_EQ(ntsc->Camera(0).mask[329], 1);
    EXPECT_EQ(ntsc->Camera(0).mask[330], 0);  // beyond an NTSC picture: cleared

    auto pal = make(288);
    EXPECT_EQ(pal->Camera(0).mask[395], 1);
    pal->PaintBlock(1, 0, true);  // already watched: no change
    EXPECT_FALSE(pal->Changed(1));
    pal->PaintBlock(1, 0, false);
    pal->Edit(1).playSound = true;
    EXPECT_FALSE(pal->PlaySound(1));  // only after the save
    pal->SaveConfig();
    EXPECT_TRUE(pal->PlaySound(1));
    ASSERT_EQ(engine.motion.size(), 1u);
    EXPECT_EQ(engine.motion[0].size(), 396u);
    EXPECT_EQ(engine.motion[0][0], 0);
    EXPECT_EQ(engine.calls.back(), "SetMotionDetect 1 20");
    EXPECT_NE(ReadText(path).find("MaskBits=\"0111"), std::string::npos);

    auto loaded = make(288);
    EXPECT_EQ(loaded->Camera(1).mask[0], 0);
    EXPECT_EQ(loaded->Camera(1).mask[1], 1);
}
