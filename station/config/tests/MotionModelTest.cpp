/*
 * Checks how MotionModel reads, paints, saves and applies the grid of watched blocks, with a fake
 * engine that keeps each grid it is sent. Each test has a make lambda that builds a new model on
 * the same file, so values seen in a second model have passed through the disk. Edits become
 * visible to PlaySound and InvokeAlarm only once SaveConfig has run.
 */
#include "MotionModel.h"

#include "ConfigFixture.h"

class MotionModelTest : public ConfigFolder {};

TEST_F(MotionModelTest, MaskReadForThePictureSavedAsFourHundredAndApplied)
{
    const wxString path = Copy("CamMove.xml");
    FakeEngine engine;
    auto make = [&](int height) {
        // The height settles the standard as well: 240 lines is NTSC, given as 0, and other
        // heights are PAL, given as 1.
        auto m = std::make_unique<MotionModel>(ConfigContext{2, height == 240 ? 0 : 1, 352, height}, engine);
        EXPECT_TRUE(m->Load(path));
        m->LoadConfig();
        m->OnInitPage();
        return m;
    };
    auto ntsc = make(240);
    // Blocks are 16 pixels square, so 352 gives 22 columns. With 240 lines there are 15 rows and
    // 330 blocks; with 288 there are 18 rows and 396.
    EXPECT_EQ(ntsc->BlockCount(), 330);
    EXPECT_EQ(ntsc->Camera(0).mask[329], 1);
    EXPECT_EQ(ntsc->Camera(0).mask[330], 0);  // beyond an NTSC picture: cleared

    auto pal = make(288);
    EXPECT_EQ(pal->Camera(0).mask[395], 1);
    pal->PaintBlock(1, 0, true);  // already watched: no change
    EXPECT_FALSE(pal->Changed(1));
    pal->PaintBlock(1, 0, false);
    pal->Edit(1).playSound = true;
    pal->Edit(1).invokeAlarm = true;
    EXPECT_FALSE(pal->PlaySound(1));  // only after the save
    EXPECT_FALSE(pal->InvokeAlarm(1));
    pal->SaveConfig();
    EXPECT_TRUE(pal->PlaySound(1));
    EXPECT_TRUE(pal->InvokeAlarm(1)) << "the motion of camera 2 now switches its alarm outputs";
    EXPECT_FALSE(pal->InvokeAlarm(0));
    // Only the edited camera is sent, though the context has two.
    ASSERT_EQ(engine.motion.size(), 1u);
    EXPECT_EQ(engine.motion[0].size(), 396u);
    EXPECT_EQ(engine.motion[0][0], 0);
    EXPECT_EQ(engine.calls.back(), "SetMotionDetect 1 20");
    // The file holds one digit for each block from block 0, so the cleared block is the leading 0.
    EXPECT_NE(ReadText(path).find("MaskBits=\"0111"), std::string::npos);

    auto loaded = make(288);
    EXPECT_TRUE(loaded->InvokeAlarm(1));
    EXPECT_EQ(loaded->Camera(1).mask[0], 0);
    EXPECT_EQ(loaded->Camera(1).mask[1], 1);
}

TEST_F(MotionModelTest, MaskColourBlocksAndSensitivitySlider)
{
    const wxString path = Copy("CamMove.xml");
    FakeEngine engine;
    auto make = [&] {
        auto m = std::make_unique<MotionModel>(ConfigContext{2, 1, 352, 288}, engine);
        EXPECT_TRUE(m->Load(path));
        m->LoadConfig();
        m->OnInitPage();
        return m;
    };
    auto model = make();
    EXPECT_EQ(model->MaskColour(), (RgbColour{0, 255, 0}));
    EXPECT_EQ(model->BlockAt(0, 0), 0);
    EXPECT_EQ(model->BlockAt(351, 287), 395);
    // Column 17 / 16 = 1 and row 16 / 16 = 1, so the index is 1 * 22 + 1 = 23.
    EXPECT_EQ(model->BlockAt(17, 16), 23);
    EXPECT_EQ(model->BlockAt(352, 0), -1);
    EXPECT_EQ(model->BlockAt(0, -1), -1);
    // The slider runs against the sensitivity, and here the two add up to 60: position 45 is saved
    // below as 15.
    EXPECT_EQ(MotionModel::SliderPosition(model->Camera(0).sensitivity), 40);

    model->SetSensitivityFromSlider(1, 45);
    model->ClearMask(1);
    model->SetMaskColour({1, 2, 3});
    // The mask colour belongs to the page as a whole, so it raises this flag and leaves camera 0
    // unmarked.
    EXPECT_TRUE(model->GlobalChanged());
    EXPECT_FALSE(model->Changed(0));
    model->SaveConfig();
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("Sensitivity=\"15\""), std::string::npos);
    EXPECT_NE(text.find("Mask_Color=\"1,2,3\""), std::string::npos);
    auto loaded = make();
    EXPECT_EQ(loaded->MaskColour(), (RgbColour{1, 2, 3}));
    EXPECT_EQ(loaded->Camera(1).mask[0], 0);
    EXPECT_EQ(loaded->Camera(0).mask[0], 1);  // the other camera keeps its blocks
}
