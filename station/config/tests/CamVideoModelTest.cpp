/*
 * Checks CamVideoModel against a copied settings file, with fakes that log engine and station
 * calls as text. Make takes a model through Load, LoadConfig and OnInitPage, after which edits
 * mark cameras as changed. The tests then save and reload, compare the order and values of engine
 * calls, try values out of range and work the cover editor. Models made within one test share the
 * fixture's fakes, so their calls add up until the test clears them.
 */
#include "CamVideoModel.h"

#include "ConfigFixture.h"

class CamVideoModelTest : public ConfigFolder {
protected:
    FakeEngine engine;
    FakeStation station;
    // The lambda gives the night hours, 22 to 6, and standard 1 is PAL. Load is checked with
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<CamVideoModel> Make(const wxString& path, int standard = 1)
    {
        ConfigContext ctx;
        ctx.channelCount = 16;
        ctx.videoStandard = standard;
        auto model = std::make_unique<CamVideoModel>(ctx, engine, station, [] { return std::pair{22, 6}; });
        EXPECT_TRUE(model->Load(path));
        model->LoadConfig();
        model->OnInitPage();
        return model;
    }
};

TEST_F(CamVideoModelTest, ShippedFileRoundTripsAndOnlyChangedCamerasAreWritten)
{
    const wxString path = Copy("CamBase.xml");
    const std::string before = ReadText(path);
    auto model = Make(path);
    EXPECT_TRUE(model->Camera(0).enabled);
    EXPECT_EQ(model->Camera(0).name, "Camera1");
    EXPECT_EQ(model->Camera(0).quality, 2);
    EXPECT_EQ(model->Camera(0).brightness, 128);

    model->SaveConfig();  // nothing changed: same content, no engine call
    EXPECT_TRUE(engine.calls.empty());
    auto reread = Make(path);
    EXPECT_EQ(reread->Camera(5).name, "Camera6");

    CameraVideoSettings& cam = model->Edit(2);
    cam.name = "Gate";
    cam.enabled = false;
    cam.dayFps = 1;
    // Covers count from 0 here and from 1 in the file, so covers[1] is saved as Mask2: the enabled
    // flag, x, y, width and height.
    cam.covers[1] = {true, 10, 10, 21, 31};
    model->SetDisplayColours({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    model->SaveConfig();
    const std::string after = ReadText(path);
    EXPECT_NE(after.find("Name=\"Gate\""), std::string::npos);
    EXPECT_NE(after.find("Mask2=\"1,10,10,21,31\""), std::string::npos);
    EXPECT_NE(after.find("Normal_Color=\"1,2,3\""), std::string::npos);
    EXPECT_EQ(engine.Count("SetVideoQuality"), 1u);  // only the changed camera is applied

    // A second model on the same path can only know these values from the file, which shows that
    // they were really saved.
    auto loaded = Make(path);
    EXPECT_EQ(loaded->Camera(2).name, "Gate");
    EXPECT_FALSE(loaded->Camera(2).enabled);
    EXPECT_EQ(loaded->Camera(2).dayFps, 1);
    EXPECT_TRUE(loaded->Camera(2).covers[1].enabled);
    EXPECT_EQ(loaded->Camera(2).covers[1].height, 31);
    EXPECT_EQ(loaded->SelectedColour(), (RgbColour{4, 5, 6}));
}

TEST_F(CamVideoModelTest, ApplyHandsEveryValueToTheEngineInOrder)
{
    auto model = Make(Copy("CamBase.xml"));
    CameraVideoSettings& cam = model->Edit(1);
    cam.quality = 4;
    cam.dayFps = 4;
    cam.nightFps = 0;
    cam.recordAudio = true;
    cam.covers[0] = {true, 10, 10, 21, 31};      // drawn 10,10 to 30,40
    cam.covers[1] = {true, 340, 280, 13, 9};     // to the bottom-right edge of a PAL picture
    cam.covers[2] = {false, 5, 5, 20, 20};       // disabled: rectangle kept, not enabled
    cam.covers[3] = {true, -50, 400, 20, 20};    // outside the picture: never sent enabled
    model->ApplyCamera(1, true);

    // The whole list is compared, so a missing, extra or reordered call fails. Quality goes out
    // one higher than it is held, 4 as 5.
    const std::vector<std::string> expected = {
        "SetVideoFrameRate 1", "SetVideoQuality 1 5", "SetVideoMasks 1", "EnableChannel 1 1",
        "EnableRecordAudio 1 1", "SetColorParam 1 1 128", "SetColorParam 1 2 128", "SetColorParam 1 3 128",
        "SetColorParam 1 4 128", "SetAudAmplifier 1 128"};
    EXPECT_EQ(engine.calls, expected);
    ASSERT_EQ(engine.frameRates.size(), 1u);
    // Hour 23 falls in the night, where index 0 means 5 frames; hour 12 is day, where index 4
    // means 25 in PAL.
    EXPECT_EQ(engine.frameRates[0][23], 5);
    EXPECT_EQ(engine.frameRates[0][12], 25);
    const auto& m = engine.masks[0];
    // A cover holds a size but the engine gets the last pixel included: 10 + 21 - 1 = 30 and 10 +
    // 31 - 1 = 40.
    EXPECT_EQ((std::vector<int>{m[0].enabled, m[0].left, m[0].top, m[0].right, m[0].bottom}),
              (std::vector<int>{1, 10, 10, 30, 40}));
    // Here 340 + 13 - 1 = 352 and 280 + 9 - 1 = 288, equal to the picture's size and still
    // accepted.
    EXPECT_EQ((std::vector<int>{m[1].enabled, m[1].right, m[1].bottom}), (std::vector<int>{1, 352, 288}));
    EXPECT_EQ(m[2].enabled, 0);
    EXPECT_EQ(m[2].right, 24);
    EXPECT_EQ(m[3].enabled, 0);
    EXPECT_EQ(station.calls.front(), "Name 1 Camera2");

    // Removes the four colour calls of the first apply, so the count below speaks only of the
    // apply with false.
    engine.calls.clear();
    model->ApplyCamera(1, false);
    EXPECT_EQ(engine.Count("SetColorParam"), 0u);
}

TEST_F(CamVideoModelTest, ColourEditsReachTheEngineAtOnceWithinRange)
{
    auto model = Make(Copy("CamBase.xml"));
    // The engine must get the limited value, not the argument: 300 becomes 255, and the
    // amplifier's -4 becomes 0.
    model->SetColour(0, KVL_COLOR_CONTRAST, 300);
    model->SetAmplifier(0, -4);
    model->ResetColours(3);
    EXPECT_EQ(model->Camera(0).contrast, 255);
    EXPECT_EQ(model->Camera(0).amplifier, 0);
    EXPECT_EQ(engine.calls[0], "SetColorParam 0 2 255");
    EXPECT_EQ(engine.calls[1], "SetAudAmplifier 0 0");
    EXPECT_EQ(engine.Count("SetColorParam 3"), 4u);
    EXPECT_TRUE(model->Changed(0));

    std::array<bool, kStationMaxChannels> all{};
    all.fill(true);
    model->OnInitPage();
    model->Edit(0).quality = 3;
    // Lowers the mark that Edit set on camera 0 but keeps its quality of 3, so marks seen after
    // the copy come from the copy alone.
    model->OnInitPage();
    model->CopyRecordParams(0, all);
    EXPECT_FALSE(model->Changed(0));  // the current camera itself is skipped
    EXPECT_TRUE(model->Changed(15));
    EXPECT_EQ(model->Camera(15).quality, 3);
    EXPECT_FALSE(model->Changed(16));  // beyond the channel count
}

TEST_F(CamVideoModelTest, CoverEditorStoresRefusesAndRemovesCovers)
{
    auto model = Make(Copy("CamBase.xml"));
    // A drag from (10, 10) to (30, 40): both corners included; the engine gets right and bottom.
    const CoverRegion drawn = CamVideoModel::SpanRect(30, 40, 10, 10);
    // The corners were given in reverse and are put in order. Both ends count: 30 - 10 + 1 = 21
    // wide and 40 - 10 + 1 = 31 high.
    EXPECT_EQ(drawn.x, 10);
    EXPECT_EQ(drawn.width, 21);
    EXPECT_EQ(drawn.height, 31);
    CoverDropResult r = model->DropCover(0, drawn);
    EXPECT_TRUE(r.stored);
    EXPECT_TRUE(model->Changed(0));
    EXPECT_TRUE(model->Camera(0).covers[3].enabled);  // the highest-numbered free slot
    const VideoMask mask = model->ToVideoMask(model->Camera(0).covers[3]);
    EXPECT_EQ((std::array{mask.enabled, mask.left, mask.top, mask.right, mask.bottom}), (std::array{1, 10, 10, 30, 40}));

    struct Case {
        CoverRegion rect;
        bool inside, stored;
    };
    // Nine pixels is the smallest side accepted: 12 to 20 gives 9, while 12 to 19 gives 8. Lying
    // inside a cover and being too small are reported separately, and the second case is both.
    const Case cases[] = {
        {CamVideoModel::SpanRect(12, 12, 20, 20), true, false},     // inside the cover; 9 x 9 is not too small
        {CamVideoModel::SpanRect(12, 12, 19, 25), true, false},     // inside and 8 wide
        {CamVideoModel::SpanRect(100, 100, 107, 150), false, false},  // 8 wide
    };
    for (const Case& c : cases) {
        // Resets the change mark, so that Changed(0) tells whether this one drop altered anything.
        model->OnInitPage();
        r = model->DropCover(0, c.rect);
        EXPECT_EQ(r.insideExisting, c.inside);
        EXPECT_EQ(r.tooSmall, c.rect.width < 9 || c.rect.height < 9);
        EXPECT_EQ(r.stored, c.stored);
        EXPECT_FALSE(model->Changed(0));
    }
    // A drag around the cover removes it and stores the new one.
    r = model->DropCover(0, CamVideoModel::SpanRect(5, 5, 50, 50));
    EXPECT_TRUE(r.stored);
    // The old cover, 10,10 to 30,40, lies within the drag and is removed first, which frees slot 3
    // for the new one. Its width is 50 - 5 + 1 = 46.
    EXPECT_EQ(model->Camera(0).covers[3].x, 5);
    EXPECT_EQ(model->Camera(0).covers[3].width, 46);
    EXPECT_FALSE(model->Camera(0).covers[2].enabled);

    // A drag around a cover that is refused for its size keeps that cover.
    model->DropCover(0, CamVideoModel::SpanRect(200, 200, 220, 220));
    r = model->DropCover(0, CamVideoModel::SpanRect(195, 190, 225, 190));
    EXPECT_TRUE(r.tooSmall);
    EXPECT_TRUE(model->Camera(0).covers[2].enabled);

    // Delete: a point inside two overlapping covers removes both; a point outside changes nothing.
    model->DropCover(0, CamVideoModel::SpanRect(40, 40, 80, 80));
    model->OnInitPage();
    EXPECT_FALSE(model->DeleteCoversAt(0, 300, 10));
    EXPECT_FALSE(model->Changed(0));
    // The point lies in both the cover from 5 to 50 and the one from 40 to 80.
    EXPECT_TRUE(model->DeleteCoversAt(0, 45, 45));
    EXPECT_TRUE(model->Changed(0));
    int enabled = 0;
    for (const CoverRegion& c : model->Camera(0).covers)
        enabled += c.enabled;
    EXPECT_EQ(enabled, 1);  // only the cover at (200, 200) is left
    EXPECT_TRUE(model->HasFreeCover(0));
    // These span 10 to 50, 70 to 110 and 130 to 170 across, so none touches another. With the
    // cover at (200, 200) they fill all four slots.
    for (int k = 0; k < 3; ++k)
        model->DropCover(0, CamVideoModel::SpanRect(10 + 60 * k, 100, 50 + 60 * k, 140));
    EXPECT_FALSE(model->HasFreeCover(0));
}
