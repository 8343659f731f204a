/*
 * Drives the camera video page inside a real dialog and checks where each edit ends up: in the
 * model, in the call logs of a fake engine and station, or in the XML file. Control events and
 * mouse drags go in through the page; colours and gain reach the engine at once, while the name,
 * quality and covers wait for Apply. Every test calls Make first, because the model, dialog and
 * page pointers are null until then. Cameras count from 0 in the model and in engine calls, but
 * from 1 in the file.
 */
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "CamVideoModel.h"
#include "CamVideoPanel.h"
#include "CamVideoPreviewPanel.h"
#include "ChannelSetDlg.h"
#include "DialogFixture.h"
#include "SettingsValue.h"
#include "XmlSettingsFile.h"

class CamVideoPanelTest : public DialogTest {
protected:
    FakeEngine engine;
    FakeStation station;
    std::unique_ptr<CamVideoModel> model;
    ConfigDlg* dialog = nullptr;
    CamVideoPanel* page = nullptr;
    wxString path;

    // Builds the page over a fresh copy of the settings, for a station of 4 channels. Standard 0
    // gives a 352x240 picture, any other value 352x288.
    void Make(int standard = 1)
    {
        path = Copy("CamBase.xml");
        ConfigContext context{4, standard, 352, standard == 0 ? 240 : 288};
        dialogEngine.height = context.pictureHeight;
        model = std::make_unique<CamVideoModel>(context, engine, station, [] { return std::pair{22, 6}; });
        ASSERT_TRUE(model->Load(path));
        dialog = new ConfigDlg(nullptr, 4, dialogEngine, host);
        page = new CamVideoPanel(dialog->Notebook(), *dialog, *model);
        dialog->SetCameraPage(kVideoNotebookPage, "Video Settings", page);
        Open(*dialog, kConfigPageCamera);
    }
    void TearDown() override
    {
        // Null when SetUp skipped, since TearDown still runs then. The page works on *model, so
        // the dialog goes first; the model is freed later, with the fixture.
        if (dialog)
            delete dialog;
        DialogTest::TearDown();
    }
    // Loads the file anew on each call, so it shows what is on disk and not what the model holds.
    // The camera number is 1-based: FileValue(2, ...) reads the values of model camera 1.
    wxString FileValue(int camera, const char* key)
    {
        XmlSettingsFile file;
        file.Load(path);
        wxString value;
        file.GetValue(wxString::Format("Camera%d", camera), key, value);
        return value;
    }
    template <typename T>
    T* Control(const char* name)
    {
        return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
    }
    // A left-button drag on the preview between two panel points.
    void Drag(int x0, int y0, int x1, int y1)
    {
        CamVideoPreviewPanel& preview = *page->Preview();
        Mouse(preview, wxEVT_LEFT_DOWN, x0, y0);
        Mouse(preview, wxEVT_MOTION, x1, y1);
        Mouse(preview, wxEVT_LEFT_UP, x1, y1);
    }
};

TEST_F(CamVideoPanelTest, EditsReachTheFileAtApplyAndColoursTheEngineAtOnce)
{
    Make();
    ChooseTreeItem(*dialog, dialog->CameraItem(1));
    ASSERT_EQ(page->CurrentCamera(), 1);
    EXPECT_EQ(Control<wxTextCtrl>("ID_CHECKBOX_CAMVIDEOPANEL_CAMNAME")->GetValue(), "Camera2");
    EXPECT_FALSE(model->Changed(1));  // showing a camera marks nothing

    SendCommand(*page, "ID_CHECKBOX_CAMVIDEOPANEL_CAMNAME", wxEVT_TEXT, 0, "Gate");
    SendCommand(*page, "ID_COMBOBOX_CAMVIDEOPANEL_RECQUALITY", wxEVT_COMBOBOX, 3);
    SendCommand(*page, "ID_COMBOBOX_CAMVIDEOPANEL_DAYFPS", wxEVT_COMBOBOX, 1);
    SendCommand(*page, "ID_CHECKBOX_CAMVIDEOPANEL_CAMENABLE", wxEVT_CHECKBOX, 0);
    EXPECT_EQ(engine.Count("SetVideoQuality"), 0u);  // not before Apply

    // Colour and gain go to the engine at once, kept in 0..255.
    SendCommand(*page, "ID_SLIDER_CAMVIDEOPANEL_BRITGHTNESS", wxEVT_SLIDER, 200);
    EXPECT_EQ(engine.calls.back(), "SetColorParam 1 1 200");
    EXPECT_EQ(Control<wxTextCtrl>("ID_TEXTCTRL_CAMVIDEOPANEL_BRIGHTNESS")->GetValue(), "200");
    SendCommand(*page, "ID_TEXTCTRL_CAMVIDEOPANEL_CONTRAST", wxEVT_TEXT, 0, "300");
    EXPECT_EQ(engine.calls.back(), "SetColorParam 1 2 255");
    EXPECT_EQ(Control<wxSlider>("ID_SLIDER_CAMVIDEOPANEL_CONTRAST")->GetValue(), 255);
    // Counted because a repeat of the last call would leave calls.back() looking the same.
    const size_t before = engine.calls.size();
    SendCommand(*page, "ID_TEXTCTRL_CAMVIDEOPANEL_HUE", wxEVT_TEXT, 0, "x1");  // not a number: nothing
    EXPECT_EQ(engine.calls.size(), before);
    SendCommand(*page, "ID_TEXTCTRL_CAMVIDEOPANEL_AMPLIFER", wxEVT_TEXT, 0, " 77");
    EXPECT_EQ(engine.calls.back(), "SetAudAmplifier 1 77");
    SendCommand(*page, "ID_SLIDER_CAMVIDEOPANEL_AMPLIFER", wxEVT_SLIDER, 90);
    Click(*page, "ID_BUTTON_CAMVIDEOPANEL_COLORDEFAULT");
    // Six calls: one for brightness, one for contrast and four from the default button; the
    // refused hue text added none.
    EXPECT_EQ(Only(engine.calls, "SetColorParam 1").size(), 6u);
    EXPECT_EQ(engine.calls.back(), "SetColorParam 1 4 128");
    EXPECT_EQ(model->Camera(1).amplifier, 90);  // the gain stays
    EXPECT_EQ(Control<wxTextCtrl>("ID_TEXTCTRL_CAMVIDEOPANEL_BRIGHTNESS")->GetValue(), "128");

    // A display colour: stored with the page's global values, handed to the display at Apply.
    auto* picker = Control<wxColourPickerCtrl>("ID_COLOURCTRL_CAMVIDEOPANEL_NORMAL");
    ASSERT_NE(picker, nullptr);
    wxColourPickerEvent picked(picker, picker->GetId(), wxColour(1, 2, 3));
    picker->ProcessWindowEvent(picked);
    EXPECT_TRUE(model->GlobalChanged());
    EXPECT_FALSE(model->Changed(0));

    Click(*dialog, "ID_BUTTON_CONFIGDLG_APPLY");
    // Red is packed into the high byte: 1 * 65536 + 2 * 256 + 3 = 66051. The second value is a
    // colour this test does not touch.
    EXPECT_EQ(station.calls.back(), "Osd " + std::to_string((1 << 16) | (2 << 8) | 3) + " " + std::to_string(0xFF0000));
    XmlSettingsFile saved;
    saved.Load(path);
    wxString normal;
    saved.GetValue("Global", "Normal_Color", normal);
    EXPECT_EQ(normal, "1,2,3");
    EXPECT_EQ(FileValue(2, "Name"), "Gate");
    EXPECT_EQ(FileValue(2, "Recording_Quality"), "3");
    EXPECT_EQ(FileValue(2, "DayFPS"), "1");
    EXPECT_EQ(FileValue(2, "Camera_Enable"), "0");
    EXPECT_EQ(FileValue(2, "Amplifier"), "90");
    EXPECT_EQ(FileValue(1, "Name"), "Camera1");
    // List entry 3 is written to the file as 3 but sent to the engine as 4, one higher.
    EXPECT_EQ(Only(engine.calls, "SetVideoQuality"), std::vector<std::string>{"SetVideoQuality 1 4"});
    EXPECT_EQ(Only(engine.calls, "EnableChannel"), std::vector<std::string>{"EnableChannel 1 0"});
    EXPECT_EQ(station.calls.front(), "Name 1 Gate");
    // Apply again: the changed camera is written and applied again.
    Click(*dialog, "ID_BUTTON_CONFIGDLG_APPLY");
    EXPECT_EQ(Only(engine.calls, "SetVideoQuality").size(), 2u);

    // Cancel and open again: the saved values come back; an unsaved edit is dropped.
    SendCommand(*page, "ID_CHECKBOX_CAMVIDEOPANEL_CAMNAME", wxEVT_TEXT, 0, "Unsaved");
    Click(*dialog, "ID_BUTTON_CONFIGDLG_CANCEL");
    Open(*dialog, kConfigPageCamera);
    // Opening on the camera page goes back to the first camera, so the second has to be chosen
    // again.
    ChooseTreeItem(*dialog, dialog->CameraItem(1));
    EXPECT_EQ(Control<wxTextCtrl>("ID_CHECKBOX_CAMVIDEOPANEL_CAMNAME")->GetValue(), "Gate");
}

TEST_F(CamVideoPanelTest, CoversAreDrawnOnThePreviewAndReachTheEngineAtApply)
{
    Make();
    CamVideoPreviewPanel& preview = *page->Preview();
    // The panel is the 352x288 picture with a one-pixel border on each side, which is why a
    // picture point is the panel point less 1.
    ASSERT_EQ(preview.GetClientSize(), wxSize(354, 290));
    // PAL: picture point = panel point - 1. Drag from (10, 10) to (30, 40).
    Drag(11, 11, 31, 41);
    EXPECT_FALSE(preview.IsDragging());
    // Covers fill the slots from the top: this first one lands in index 3, the next in 2.
    const CoverRegion& cover = model->Camera(0).covers[3];
    EXPECT_TRUE(cover.enabled);
    // Both end points belong to the cover: 30 - 10 + 1 = 21 wide and 40 - 10 + 1 = 31 high.
    EXPECT_EQ((std::array{cover.x, cover.y, cover.width, cover.height}), (std::array{10, 10, 21, 31}));

    // The preview shows the picture with the cover black.
    preview.DrawPreview();
    EXPECT_EQ(preview.Canvas().At(20, 20), (RgbColour{}));
    EXPECT_EQ(preview.Canvas().At(5, 5), FakeDialogEngine::PictureColour(0));

    // A drag 8 pixels wide is refused with its message; a press above the picture does nothing.
    testing::internal::CaptureStderr();
    // Panel columns 101 to 108 count 8, both ends included. The 50 rows would be enough, so the
    // width alone causes the refusal.
    Drag(101, 101, 108, 150);
    Mouse(preview, wxEVT_LEFT_DOWN, 100, 0);
    EXPECT_FALSE(preview.IsDragging());
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("The region is too small!"), std::string::npos);
    EXPECT_EQ(model->Camera(0).covers[2].enabled, false);

    // To beyond the bottom-right corner: the cover reaches the picture's edge exactly.
    Drag(341, 281, 353, 289);
    const CoverRegion& corner = model->Camera(0).covers[2];
    // The end point (353, 289) becomes (352, 288), which gives 352 - 340 + 1 = 13 and 288 - 280 +
    // 1 = 9.
    EXPECT_EQ((std::array{corner.x, corner.y, corner.width, corner.height}), (std::array{340, 280, 13, 9}));

    Click(*dialog, "ID_BUTTON_CONFIGDLG_APPLY");
    ASSERT_FALSE(engine.masks.empty());
    const VideoMask* m = engine.masks.back().data();
    // The engine takes edges instead of sizes: right is 10 + 21 - 1 = 30 and bottom is 10 + 31 - 1
    // = 40.
    EXPECT_EQ((std::array{m[3].enabled, m[3].left, m[3].top, m[3].right, m[3].bottom}), (std::array{1, 10, 10, 30, 40}));
    EXPECT_EQ((std::array{m[2].enabled, m[2].right, m[2].bottom}), (std::array{1, 352, 288}));
    EXPECT_EQ(FileValue(1, "Mask4"), "1,10,10,21,31");

    // A drag ended by a lost capture (a window taking the mouse) stores nothing.
    Mouse(preview, wxEVT_LEFT_DOWN, 201, 201);
    EXPECT_TRUE(preview.IsDragging());
    wxMouseCaptureLostEvent lost(preview.GetId());
    preview.ProcessWindowEvent(lost);
    EXPECT_FALSE(preview.IsDragging());
    // The release comes after the drag has ended, so it has nothing to complete and slot 1 stays
    // free.
    Mouse(preview, wxEVT_LEFT_UP, 251, 251);
    EXPECT_FALSE(model->Camera(0).covers[1].enabled);

    // With four covers a press in add mode only shows its message.
    Drag(101, 101, 121, 121);
    Drag(151, 101, 171, 121);
    testing::internal::CaptureStderr();
    Mouse(preview, wxEVT_LEFT_DOWN, 201, 201);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Already has 4 cover regions!"), std::string::npos);
    EXPECT_FALSE(preview.IsDragging());

    // Delete mode: a click inside the cover removes it.
    SendCommand(*page, "ID_RADIOBUTTON_CAMVIDEOPANEL_DELCOVER", wxEVT_RADIOBUTTON, 1);
    // Panel (21, 21) is picture (20, 20), inside the first cover's 10 to 30 by 10 to 40 and
    // outside the other three.
    Mouse(preview, wxEVT_LEFT_DOWN, 21, 21);
    EXPECT_FALSE(model->Camera(0).covers[3].enabled);
    // DELALL switches the rest off but keeps their rectangles.
    Click(*page, "ID_BUTTON_CAMVIDEOPANEL_DELALL");
    EXPECT_FALSE(model->Camera(0).covers[2].enabled);
    EXPECT_EQ(model->Camera(0).covers[2].x, 340);
}

TEST_F(CamVideoPanelTest, NtscFrameRateListReadsThirtyAndApplyToCopiesToOtherCameras)
{
    Make(0);
    EXPECT_EQ(Control<wxComboBox>("ID_COMBOBOX_CAMVIDEOPANEL_DAYFPS")->GetString(4), "30");
    EXPECT_EQ(Control<wxComboBox>("ID_COMBOBOX_CAMVIDEOPANEL_NIGHTFPS")->GetString(4), "30");
    // NTSC: the picture stands 25 rows lower in the panel.
    Drag(11, 35, 31, 65);
    EXPECT_EQ(model->Camera(0).covers[3].y, 10);

    SendCommand(*page, "ID_COMBOBOX_CAMVIDEOPANEL_RECQUALITY", wxEVT_COMBOBOX, 4);
    // Run after the edits so that the marks checked at the end come from the copy and not from the
    // drag or the quality choice.
    model->OnInitPage();
    ChannelSetDlg* channels = dialog->ChannelDialog();
    // Queued before the click, because the click opens the channel dialog in a modal loop and
    // returns only once that ends; the queued call runs inside the loop and presses OK.
    channels->CallAfter([channels] {
        wxCommandEvent all(wxEVT_CHECKBOX, XRCID("ID_CHECKBOX_CHANNELSETDLG_ALL"));
        all.SetInt(1);
        channels->FindWindow(XRCID("ID_CHECKBOX_CHANNELSETDLG_ALL"))->ProcessWindowEvent(all);
        wxCommandEvent ok(wxEVT_BUTTON, XRCID("ID_BUTTON_CHANNELSETDLG_OK"));
        channels->FindWindow(XRCID("ID_BUTTON_CHANNELSETDLG_OK"))->ProcessWindowEvent(ok);
    });
    Click(*page, "ID_BUTTON_CAMVIDEOPANEL_RECORDPARAMSVIDEOAPPLYTO");
    EXPECT_EQ(channels->GetTitle(), "Record Params");
    EXPECT_FALSE(model->Changed(0));  // the current camera itself is skipped
    for (int c = 1; c < 4; ++c) {
        EXPECT_TRUE(model->Changed(c));
        EXPECT_EQ(model->Camera(c).quality, 4);
    }
}
