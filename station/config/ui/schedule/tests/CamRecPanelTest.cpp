/*
 * Drives the recording schedule page the way an operator would, with synthetic mouse and command
 * events, and follows each edit from the grid through RecordScheduleModel to the saved XML and the
 * calls a fake engine records. The page edits the model at once, while the files and the engine
 * are checked after SaveConfig. Cameras and slots count from 0 in the model but from 1 in the
 * file, so Week(1)[0] is stored as Camera2, Day1. OnInitPage clears the change marks, which is why
 * the tests call it again before counting what a later save sends.
 */
#include <wx/app.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/button.h>
#include <wx/spinctrl.h>
#include <wx/xrc/xmlres.h>

#include "CamRecPanel.h"
#include "GuiFixture.h"
#include "NormRecPanel.h"
#include "SpeRecSetDlg.h"
#include "HolidayRecordGrid.h"
#include "XmlSettingsFile.h"

namespace {

// The middle of the cell for hour h (0..23, or -1 for the label column) in grid row r.
wxPoint HourCell(int h, int r)
{
    // The label column is 80 pixels wide and a cell is 20 by 20, with row 0 as the hour header.
    // Hour 3 in row 1 gives (80 + 60 + 10, 20 + 10) = (150, 30). Since the header takes row 0,
    // grid row r stands for day or date slot r - 1 in the model.
    return h < 0 ? wxPoint(40, 20 * r + 10) : wxPoint(80 + 20 * h + 10, 20 * r + 10);
}

// Samples the picture the grid itself supplies rather than the screen, so a covered window or a
// paint still waiting does not decide the result.
wxColour PixelOf(ScheduleGridPanel* grid, wxPoint at)
{
    const wxImage image = grid->Picture().ConvertToImage();
    return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y));
}

// The name must belong to a control on the page, since callers use the returned pointer without a
// null check.
wxRadioButton* Radio(wxWindow* page, const char* name)
{
    return XRCCTRL(*page, name, wxRadioButton);
}

void Choose(wxWindow* page, const char* name)
{
    wxRadioButton* radio = Radio(page, name);
    // SetValue moves the mark without sending an event, so the command must follow by hand or the
    // page would not hear of the choice.
    radio->SetValue(true);
    SendCommand(radio, wxEVT_RADIOBUTTON, 1);
}

// Loads the file afresh on each call, so the value comes from what was written to disk and not
// from anything the model still holds in memory.
std::string FileValue(const wxString& path, const wxString& section, const wxString& key)
{
    XmlSettingsFile file;
    file.Load(path);
    wxString value;
    file.GetValue(section, key, value);
    return value.utf8_string();
}

}  // namespace

// Gives each test its own copies of the two schedule files, a four-channel model and a page
// showing it. The page is a child of frame_, so deleting the frame in TearDown removes it while
// the model it refers to is still alive.
class CamRecPanelTest : public GuiPageTest {
protected:
    void SetUp() override
    {
        GuiPageTest::SetUp();
        // A skip in the base SetUp returns from that function alone. Without this check the page
        // would be built on a null frame.
        if (IsSkipped())
            return;
        ctx.channelCount = 4;
        recPath = Copy("CamRec.xml");
        spePath = Copy("CamSpeRec.xml");
        model = std::make_unique<RecordScheduleModel>(ctx, engine);
        // The model has to hold the file's data before the page exists, because OnInitPage fills
        // the controls from it.
        ASSERT_TRUE(model->Load(recPath, spePath));
        model->LoadConfig();
        page = new CamRecPanel(frame_, services, *model);
        page->OnInitPage();
    }

    ConfigContext ctx;
    wxString recPath, spePath;
    std::unique_ptr<RecordScheduleModel> model;
    CamRecPanel* page = nullptr;
};

TEST_F(CamRecPanelTest, WeekPaintedByPressAndDragIsSavedAndReachesTheEngine)
{
    page->ShowCamera(1);
    NormRecPanel* week = page->WeekGrid();
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->GetId(), CamRecPanel::kGridId);
    EXPECT_EQ(week->GetPosition(), wxPoint(25, 165));
    // 80 pixels of labels plus 24 hours of 20 make 560; the header and seven days of 20 make 160.
    // HourCell relies on the same measures.
    EXPECT_EQ(week->GetSize(), wxSize(560, 160));
    // The shipped schedule is continuous everywhere: green cells.
    EXPECT_EQ(PixelOf(week, HourCell(3, 1)), wxColour(0, 255, 0));

    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_ALARM");
    ASSERT_EQ(page->GetSelectedRecordType(), KVL_RECORD_ALARM);
    // Press on Sunday 02:00, drag along to 05:00, then down onto Monday 05:00.
    SendMouse(week, wxEVT_LEFT_DOWN, HourCell(2, 1).x, HourCell(2, 1).y, true);
    // The press has painted 02:00 already, so the drag adds 03:00, 04:00 and 05:00, one motion
    // event per cell.
    for (int h = 3; h <= 5; ++h)
        SendMouse(week, wxEVT_MOTION, HourCell(h, 1).x, HourCell(h, 1).y, true);
    SendMouse(week, wxEVT_MOTION, HourCell(5, 2).x, HourCell(5, 2).y, true);
    // A move without the button paints nothing; a drag over a label is passed over.
    SendMouse(week, wxEVT_MOTION, HourCell(7, 1).x, HourCell(7, 1).y, false);
    SendMouse(week, wxEVT_MOTION, HourCell(-1, 3).x, HourCell(-1, 3).y, true);
    SendMouse(week, wxEVT_LEFT_UP, HourCell(5, 2).x, HourCell(5, 2).y, false);

    // Motion on all of Wednesday (its label), no recording at 13:00 every day (its header).
    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_MOTION");
    // A press on a label paints the whole row, and one on the header the whole column. The order
    // matters at Wednesday 13:00, where both meet: the later column press wins, so table[3][13]
    // ends as no recording.
    SendMouse(week, wxEVT_LEFT_DOWN, HourCell(-1, 4).x, HourCell(-1, 4).y, true);
    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_NONE");
    SendMouse(week, wxEVT_LEFT_DOWN, HourCell(13, 0).x, HourCell(13, 0).y, true);

    const WeekSchedule& table = model->Week(1);
    for (int h = 2; h <= 5; ++h)
        EXPECT_EQ(table[0][h], KVL_RECORD_ALARM) << h;
    // The hour before the painted run, and 07:00 where the pointer moved without the button, must
    // keep the shipped type.
    EXPECT_EQ(table[0][1], KVL_RECORD_NORMAL);
    EXPECT_EQ(table[0][7], KVL_RECORD_NORMAL);
    EXPECT_EQ(table[1][5], KVL_RECORD_ALARM);
    // Dragging down a row paints the cell under the pointer, not the rectangle spanned since the
    // press, so Monday 04:00 stays continuous.
    EXPECT_EQ(table[1][4], KVL_RECORD_NORMAL);
    EXPECT_EQ(table[2][0], KVL_RECORD_NORMAL);  // the label row passed while dragging
    EXPECT_EQ(table[3][0], KVL_RECORD_MOTION);
    EXPECT_EQ(table[3][13], KVL_RECORD_NONE);
    EXPECT_EQ(table[6][13], KVL_RECORD_NONE);
    EXPECT_EQ(model->Week(0)[0][2], KVL_RECORD_NORMAL);  // another camera untouched
    // The grid draws the cells in their record-type colours.
    EXPECT_EQ(PixelOf(week, HourCell(3, 1)), wxColour(255, 255, 0));
    EXPECT_EQ(PixelOf(week, HourCell(0, 4)), wxColour(255, 0, 0));
    EXPECT_EQ(PixelOf(week, HourCell(13, 2)), wxColour(255, 255, 255));
    // This point lies left of x = 80 and above y = 20, in the corner shared by the labels and the
    // header, which keeps its own grey.
    EXPECT_EQ(PixelOf(week, wxPoint(76, 16)), wxColour(200, 200, 200));

    page->SaveConfig();
    // One digit per hour, starting at midnight: the four 3s are hours 2 to 5, painted as alarm,
    // and the 0 at position 13 comes from the header press.
    EXPECT_EQ(FileValue(recPath, "Camera2", "Day1"), "1,1,3,3,3,3,1,1,1,1,1,1,1,0,1,1,1,1,1,1,1,1,1,1");
    EXPECT_EQ(FileValue(recPath, "Camera2", "Day4"), "2,2,2,2,2,2,2,2,2,2,2,2,2,0,2,2,2,2,2,2,2,2,2,2");
    EXPECT_EQ(FileValue(recPath, "Schedule", "Enable"), "1");
    // Only the edited camera goes to the engine, and the mode did not change.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"SetWeekRecordType 1", "SetHolidayRecordType 1"}));
    ASSERT_EQ(engine.weeks.size(), 1u);
    // The engine gets the week as one flat array, indexed day * 24 + hour. Wednesday 20:00 is 3 *
    // 24 + 20 = 92.
    EXPECT_EQ(engine.weeks[0][0 * 24 + 3], KVL_RECORD_ALARM);
    EXPECT_EQ(engine.weeks[0][1 * 24 + 5], KVL_RECORD_ALARM);
    EXPECT_EQ(engine.weeks[0][3 * 24 + 20], KVL_RECORD_MOTION);
    EXPECT_EQ(engine.weeks[0][5 * 24 + 13], KVL_RECORD_NONE);

    // A click on a cell that already has the type still marks the camera for the next save.
    page->OnInitPage();
    // Dropping the calls of the first save lets the count below cover the second save alone.
    engine.calls.clear();
    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_CONTINUOUS");
    SendMouse(week, wxEVT_LEFT_DOWN, HourCell(0, 1).x, HourCell(0, 1).y, true);
    page->SaveConfig();
    EXPECT_EQ(engine.Count("SetWeekRecordType 1"), 1u);
}

TEST_F(CamRecPanelTest, ManualModeGreysTheGridsAndIgnoresPainting)
{
    NormRecPanel* week = page->WeekGrid();
    // Choosing the mode in force changes nothing.
    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_SCHEDULE");
    // ModeChanged has to stay false here, or a save would send mode calls to the engine for a
    // choice that altered nothing.
    EXPECT_FALSE(model->ModeChanged());

    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_MANUAL");
    EXPECT_FALSE(model->ScheduleEnabled());
    EXPECT_TRUE(model->ModeChanged());
    for (const char* name : {"ID_RADIOBUTTON_CAMRECPANEL_CONTINUOUS", "ID_RADIOBUTTON_CAMRECPANEL_NONE"})
        EXPECT_FALSE(Radio(page, name)->IsEnabled()) << name;
    EXPECT_FALSE(XRCCTRL(*page, "ID_BUTTON_CAMRECPANEL_NORMAPPLYTO", wxButton)->IsEnabled());
    EXPECT_EQ(page->FindWindow(XRCID("ID_STATIC_CAMRECPANEL_CONTINUOUS"))->GetBackgroundColour(),
              wxColour(192, 204, 192));
    // The cell was green under the schedule; in manual mode it takes the same grey as the legend
    // field checked above.
    EXPECT_EQ(PixelOf(week, HourCell(3, 1)), wxColour(192, 204, 192));

    // The mark is set without its command, because the button is disabled. A type that differs
    // from the stored one is needed here: painting continuous over continuous would go unnoticed.
    Radio(page, "ID_RADIOBUTTON_CAMRECPANEL_NONE")->SetValue(true);
    SendMouse(week, wxEVT_LEFT_DOWN, HourCell(-1, 0).x, HourCell(-1, 0).y, true);
    SendMouse(week, wxEVT_MOTION, HourCell(4, 2).x, HourCell(4, 2).y, true);
    // Grid row 2, hour 4 is [1][4]. It lies under the drag and also within reach of the corner
    // press, so either one getting through would show.
    EXPECT_EQ(model->Week(0)[1][4], KVL_RECORD_NORMAL);
    EXPECT_FALSE(model->Changed(0));

    // No camera was marked as changed, so the save sends mode calls for channels 0 to 3 and no
    // week or holiday tables.
    page->SaveConfig();
    EXPECT_EQ(FileValue(recPath, "Schedule", "Enable"), "0");
    // Every channel leaves schedule mode; the shipped file holds no manual recording to restore.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"EnableScheduleRecord 0 0 0", "EnableScheduleRecord 1 0 0",
                                                      "EnableScheduleRecord 2 0 0", "EnableScheduleRecord 3 0 0"}));
    EXPECT_FALSE(model->ScheduleActive());
}

TEST_F(CamRecPanelTest, SpecialDateAddedPaintedRefusedTwiceAndDeleted)
{
    SpecRecPanel* special = page->SpecialGrid();
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->GetPosition(), wxPoint(25, 382));
    SpeRecSetDlg* dialog = page->DateDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetId(), CamRecPanel::kDateDialogId);

    // Header row and points outside open no menu.
    EXPECT_FALSE(special->SelectDateAt(HourCell(4, 0)));
    EXPECT_FALSE(special->SelectDateAt(wxPoint(10, 150)));

    // Enters a date in the modal date dialog once it is up, and presses its OK.
    auto enterDate = [&](int year, int month, int day) {
        // The dialog's modal loop blocks the command that opens it. Queuing the input first lets
        // that loop run it once the dialog is up; sent directly, it would come too early or not at
        // all.
        wxTheApp->CallAfter([=] {
            XRCCTRL(*dialog, "ID_SPINCTRL_SPERECSETDLG_YEAR", wxSpinCtrl)->SetValue(year);
            XRCCTRL(*dialog, "ID_SPINCTRL_SPERECSETDLG_MONTH", wxSpinCtrl)->SetValue(month);
            XRCCTRL(*dialog, "ID_SPINCTRL_SPERECSETDLG_DAY", wxSpinCtrl)->SetValue(day);
            SendCommand(XRCCTRL(*dialog, "ID_BUTTON_SPERECSETDLG_OK", wxButton), wxEVT_BUTTON);
        });
    };
    auto menuItems = [&] {
        std::vector<int> ids;
        // Builds the menu without popping it up, so its entries can be read without waiting for a
        // choice.
        const std::unique_ptr<wxMenu> menu = special->MakeDateMenu();
        for (const wxMenuItem* item : menu->GetMenuItems())
            ids.push_back(item->GetId());
        return ids;
    };
    // Stands in for picking a menu entry and acts on the date last chosen with SelectDateAt, so
    // that call has to come first.
    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(special);
        special->ProcessWindowEvent(event);
    };

    // Row 2 is slot 1. The slot is still free, so the menu offers adding and nothing else.
    ASSERT_TRUE(special->SelectDateAt(HourCell(-1, 2)));
    EXPECT_EQ(special->SelectedDate(), 1);
    EXPECT_EQ(menuItems(), std::vector<int>{SpecRecPanel::kAddDate});
    enterDate(2026, 12, 25);
    command(SpecRecPanel::kAddDate);
    // Held by reference, so the later checks on slot see painting and deletion as they happen.
    const SpecialDay& slot = model->Special(0)[1];
    EXPECT_EQ(slot.used, 1);
    EXPECT_EQ(slot.year, 2026);
    EXPECT_EQ(slot.month, 12);
    EXPECT_EQ(slot.day, 25);
    EXPECT_EQ(menuItems(), (std::vector<int>{SpecRecPanel::kModifyDate, SpecRecPanel::kDeleteDate}));

    // Paint 10:00 of the new date; the header paints only dates in use.
    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_CONTINUOUS");
    SendMouse(special, wxEVT_LEFT_DOWN, HourCell(10, 2).x, HourCell(10, 2).y, true);
    SendMouse(special, wxEVT_MOTION, HourCell(11, 2).x, HourCell(11, 2).y, true);
    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_MOTION");
    // The header press covers hour 20 of the dates in use. Slot 1 takes motion, while slot 0,
    // which is free, keeps no recording and stays white.
    SendMouse(special, wxEVT_LEFT_DOWN, HourCell(20, 0).x, HourCell(20, 0).y, true);
    EXPECT_EQ(slot.hours[10], KVL_RECORD_NORMAL);
    EXPECT_EQ(slot.hours[11], KVL_RECORD_NORMAL);
    EXPECT_EQ(slot.hours[20], KVL_RECORD_MOTION);
    EXPECT_EQ(model->Special(0)[0].hours[20], KVL_RECORD_NONE);
    EXPECT_EQ(PixelOf(special, HourCell(10, 2)), wxColour(0, 255, 0));
    EXPECT_EQ(PixelOf(special, HourCell(20, 1)), wxColour(255, 255, 255));

    // The same date in another slot of the camera is refused.
    ASSERT_TRUE(special->SelectDateAt(HourCell(-1, 3)));
    enterDate(2026, 12, 25);
    command(SpecRecPanel::kAddDate);
    // Exactly one message also shows that adding the date the first time raised none.
    ASSERT_EQ(g_shownMessages.size(), 1u);
    EXPECT_EQ(g_shownMessages[0].text, "Date Repeated!");
    EXPECT_EQ(g_shownMessages[0].caption, "Warning");
    EXPECT_EQ(model->Special(0)[2].used, 0);

    // Deleting asks first; No keeps the date, Yes frees the slot and keeps its date fields.
    ASSERT_TRUE(special->SelectDateAt(HourCell(5, 2)));
    // The answer must be set before the command, since the message box is answered while the
    // command is still running.
    g_messageAnswer = wxNO;
    command(SpecRecPanel::kDeleteDate);
    EXPECT_EQ(slot.used, 1);
    g_messageAnswer = wxYES;
    command(SpecRecPanel::kDeleteDate);
    EXPECT_EQ(g_shownMessages.back().text, "Are you sure want to delete this date?");
    EXPECT_EQ(slot.used, 0);
    // Deletion clears the painted hours too, so a date added to this slot later does not inherit
    // them.
    EXPECT_EQ(slot.hours[10], KVL_RECORD_NONE);

    page->SaveConfig();
    // The line holds the used flag, the date and then the hours. The leading 0 marks the slot as
    // free although 2026-12-25 is still written.
    EXPECT_EQ(FileValue(spePath, "Camera1", "Day2"), "0,2026-12-25,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    ASSERT_EQ(engine.holidays.size(), 1u);
    EXPECT_EQ(engine.holidays[0][1].used, 0);
    EXPECT_EQ(engine.holidays[0][1].year, 2026);
}

TEST_F(CamRecPanelTest, ApplyToCopiesTheCurrentCameraOntoTheChosenOnes)
{
    page->ShowCamera(1);
    Choose(page, "ID_RADIOBUTTON_CAMRECPANEL_MOTION");
    // Makes 06:00 motion on all seven days of camera 1, a mark that can be recognised wherever the
    // week is copied.
    SendMouse(page->WeekGrid(), wxEVT_LEFT_DOWN, HourCell(6, 0).x, HourCell(6, 0).y, true);
    // Gives the shown camera a special date, so that the second copy has something to carry and
    // the first can be seen to leave it behind.
    ASSERT_TRUE(model->SetSpecialDate(0, 2027, 1, 1));
    page->OnInitPage();  // only the copies below count as changes

    wxButton* normApply = XRCCTRL(*page, "ID_BUTTON_CAMRECPANEL_NORMAPPLYTO", wxButton);
    wxButton* specApply = XRCCTRL(*page, "ID_BUTTON_CAMRECPANEL_SPECAPPLYTO", wxButton);
    // A cancelled chooser copies nothing.
    services.answerOk = false;
    SendCommand(normApply, wxEVT_BUTTON);
    EXPECT_EQ(model->Week(2)[0][6], KVL_RECORD_NORMAL);
    EXPECT_FALSE(model->Changed(2));

    services.answerOk = true;
    services.answer[2] = true;
    services.answer[5] = true;  // beyond the four channels: ignored
    SendCommand(normApply, wxEVT_BUTTON);
    // Thursday is checked, not just Sunday, to show that the copy covers more than the first day.
    EXPECT_EQ(model->Week(2)[4][6], KVL_RECORD_MOTION);
    EXPECT_EQ(model->Special(2)[0].used, 0);  // the week only
    EXPECT_TRUE(model->Changed(2));
    EXPECT_FALSE(model->Changed(0));

    // Clears the earlier picks; otherwise camera 2 would be chosen again and receive the special
    // date as well.
    services.answer = {};
    services.answer[0] = true;
    SendCommand(specApply, wxEVT_BUTTON);
    EXPECT_EQ(model->Special(0)[0].used, 1);
    EXPECT_EQ(model->Special(0)[0].year, 2027);
    // The special-date button leaves the week alone: camera 0 keeps continuous at 06:00 although
    // camera 1 has motion there.
    EXPECT_EQ(model->Week(0)[0][6], KVL_RECORD_NORMAL);
    // The chooser keeps the caption its last user gave it.
    EXPECT_EQ(services.captions, std::vector<wxString>(3, wxString()));

    page->SaveConfig();
    // Calls go out in camera order, not in the order of copying. A marked camera sends both its
    // week and its holidays, even if one of them is unchanged. Camera 1 is absent because
    // OnInitPage cleared its mark.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"SetWeekRecordType 0", "SetHolidayRecordType 0",
                                                      "SetWeekRecordType 2", "SetHolidayRecordType 2"}));
    EXPECT_EQ(FileValue(recPath, "Camera3", "Day5"), "1,1,1,1,1,1,2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    // Thirteen characters cover the flag, the ten-character date and both commas, leaving the
    // hours out of the comparison.
    EXPECT_EQ(FileValue(spePath, "Camera1", "Day1").substr(0, 13), "1,2027-01-01,");
}
