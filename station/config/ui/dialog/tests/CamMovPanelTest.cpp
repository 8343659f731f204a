#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "CamMovPanel.h"
#include "CamMovPreviewPanel.h"
#include "DialogFixture.h"
#include "MotionModel.h"

class CamMovPanelTest : public DialogTest {
protected:
    FakeEngine engine;
    std::unique_ptr<MotionModel> model;
    ConfigDlg* dialog = nullptr;
    CamMovPanel* page = nullptr;
    wxString path;

    void SetUp() override
    {
        DialogTest::SetUp();
        if (IsSkipped())
            return;
        path = Copy("CamMove.xml");
        model = std::make_unique<MotionModel>(ConfigContext{4, 1, 352, 288}, engine);
        ASSERT_TRUE(model->Load(path));
        dialog = new ConfigDlg(nullptr, 4, dialogEngine, host);
        page = new CamMovPanel(dialog->Notebook(), *dialog, *model);
        dialog->SetCameraPage(kMotionNotebookPage, "Motion Detect", page);
        Open(*dialog, kConfigPageCamera);
    }
    void TearDown() override
    {
        if (dialog)
            delete dialog;
        DialogTest::TearDown();
    }
    // The panel point of a picture point (PAL: one more in each direction).
    void At(wxEventType type, int x, int y) { Mouse(*page->Preview(), type, x + 1, y + 1); }
    int Watched(int camera) const
    {
        const auto& mask = model->Camera(camera).mask;
        return int(std::count(mask.begin(), mask.end(), 1));
    }
};

TEST_F(CamMovPanelTest, PaintingMarksAndClearsBlocksOnlyWhileTheButtonIsHeld)
{
    ASSERT_EQ(Watched(0), 396);
    // Delete mode: clear one row of blocks by dragging along it.
    SendCommand(*page, "ID_RADIOBUTTON_CAMMOVPANEL_DELMASK", wxEVT_RADIOBUTTON, 1);
    At(wxEVT_LEFT_DOWN, 5, 5);
    for (int x = 5; x < 352; x += 8)
        At(wxEVT_MOTION, x, 5);
    At(wxEVT_MOTION, 400, 5);  // outside the picture: nothing, painting goes on
    At(wxEVT_MOTION, 5, 20);   // back inside, next row
    At(wxEVT_LEFT_UP, 5, 20);
    EXPECT_EQ(Watched(0), 396 - 23);
    EXPECT_EQ(model->Camera(0).mask[22], 0);  // row 1 column 0 is block 22: cleared
    EXPECT_EQ(model->Camera(0).mask[22 + 1], 1);
    EXPECT_FALSE(page->Preview()->IsPainting());
    // Moving without the button paints nothing.
    At(wxEVT_MOTION, 100, 100);
    EXPECT_EQ(Watched(0), 373);

    // Add mode on a cleared camera: a press on a block marks only that block.
    Click(*page, "ID_BUTTON_CAMMOVPANEL_DELALL");
    EXPECT_EQ(Watched(0), 0);
    model->OnInitPage();
    SendCommand(*page, "ID_RADIOBUTTON_CAMMOVPANEL_ADDMASK", wxEVT_RADIOBUTTON, 1);
    At(wxEVT_LEFT_DOWN, 0, 0);
    At(wxEVT_LEFT_UP, 0, 0);
    EXPECT_EQ(Watched(0), 1);
    EXPECT_TRUE(model->Changed(0));
    Click(*dialog, "ID_BUTTON_CONFIGDLG_APPLY");
    ASSERT_FALSE(engine.motion.empty());
    EXPECT_EQ(engine.motion.back().size(), 396u);
    EXPECT_EQ(engine.motion.back()[0], 1);
    EXPECT_EQ(engine.motion.back()[1], 0);
    EXPECT_NE(ReadText(path).find("MaskBits=\"1000"), std::string::npos);
    // Pressing again on the same block changes nothing.
    model->OnInitPage();
    At(wxEVT_LEFT_DOWN, 8, 8);
    At(wxEVT_LEFT_UP, 8, 8);
    EXPECT_FALSE(model->Changed(0));

    // The preview: grid lines every 16 pixels and the hatch on the watched block only.
    CamMovPreviewPanel& preview = *page->Preview();
    preview.DrawPreview();
    const RgbColour mask = model->MaskColour();
    const RgbColour picture = FakeDialogEngine::PictureColour(0);
    const PreviewCanvas& canvas = preview.Canvas();
    EXPECT_EQ(canvas.At(0, 7), mask);    // grid
    EXPECT_EQ(canvas.At(20, 16), mask);  // grid
    EXPECT_EQ(canvas.At(1, 1), mask);    // hatch: x + y even inside the block
    EXPECT_EQ(canvas.At(9, 5), mask);
    EXPECT_EQ(canvas.At(15, 15), mask);
    EXPECT_EQ(canvas.At(14, 15), picture);
    EXPECT_EQ(canvas.At(2, 1), picture);
    EXPECT_EQ(canvas.At(17, 17), picture);  // the next block is not watched
}

TEST_F(CamMovPanelTest, ActionsAndSensitivityReachTheFileAndTheMotionCallbackAtApply)
{
    auto* slider = dynamic_cast<wxSlider*>(page->FindWindow(XRCID("ID_SLIDER_CAMMOVPANEL_SENSIVITY")));
    auto* text = dynamic_cast<wxStaticText*>(page->FindWindow(XRCID("wxID_STATIC_CAMMOVPANEL_SENSIVITY")));
    ASSERT_TRUE(slider && text);
    EXPECT_EQ(slider->GetValue(), 40);  // the shipped sensitivity 20
    ChooseTreeItem(*dialog, dialog->CameraItem(2));
    SendCommand(*page, "ID_SLIDER_CAMMOVPANEL_SENSIVITY", wxEVT_SLIDER, 45);
    EXPECT_EQ(text->GetLabel(), "45");
    SendCommand(*page, "ID_CHECKBOX_CAMMOVPANEL_PLAYSOUND", wxEVT_CHECKBOX, 1);
    EXPECT_FALSE(model->PlaySound(2));  // only after OK or Apply
    Click(*dialog, "ID_BUTTON_CONFIGDLG_OK");
    EXPECT_TRUE(model->PlaySound(2));
    EXPECT_EQ(engine.calls.back(), "SetMotionDetect 2 15");
    const std::string file = ReadText(path);
    EXPECT_NE(file.find("Sensitivity=\"15\""), std::string::npos);

    // Shown again: the file's 15 is the slider's 45.
    Open(*dialog, kConfigPageCamera);
    ChooseTreeItem(*dialog, dialog->CameraItem(2));
    EXPECT_EQ(slider->GetValue(), 45);
}
