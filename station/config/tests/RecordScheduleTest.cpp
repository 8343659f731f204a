/*
 * Checks the recording schedule from its text form up to the engine calls. The free functions are
 * tested on plain values first; the fixture then drives a model through grid presses, saving and
 * loading. Presses alter only the camera last shown, so ShowCamera comes before them, and a saved
 * result is read back by a second model made on the same two files. A fake engine records the
 * calls, which shows what a save applied and for which channels.
 */
#include "RecordSchedule.h"

#include "ConfigFixture.h"

TEST(ScheduleText, DaysAndSpecialDatesInTheirFixedForms)
{
    // Four different values at the first, a middle and the last hour, so that a shifted or cut
    // text cannot pass.
    std::array<int, 24> hours{};
    hours[0] = 1;
    hours[13] = 2;
    hours[23] = 3;
    const wxString day = schedule_text::FormatDay(hours);
    // 24 digits and the 23 commas between them make 47.
    EXPECT_EQ(day.length(), 47u);
    EXPECT_EQ(schedule_text::ParseDay(day), hours);
    // Short texts and unknown digits read as no recording.
    const auto shortDay = schedule_text::ParseDay("1,9,2");
    EXPECT_EQ(shortDay[0], 1);
    EXPECT_EQ(shortDay[1], 0);
    EXPECT_EQ(shortDay[2], 2);
    EXPECT_EQ(shortDay[3], 0);

    SpecialDay special{1, 2026, 3, 7, hours};
    const wxString text = schedule_text::FormatSpecial(special);
    // "1,2026-03-07," takes 13 characters and the hours 47, together 60.
    EXPECT_EQ(text.length(), 60u);
    EXPECT_TRUE(text.StartsWith("1,2026-03-07,1,"));
    const SpecialDay back = schedule_text::ParseSpecial(text);
    EXPECT_EQ(back.used, 1);
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.day, 7);
    EXPECT_EQ(back.hours, hours);
    // The text ends behind the date, so the hours read as no recording.
    EXPECT_EQ(schedule_text::ParseSpecial("0,2000-01-01,").hours[5], 0);

    // The index is not the digit in the file: alarm has index 2, yet the save test below finds it
    // written as 3.
    EXPECT_EQ(IndexToRecordType(2), KVL_RECORD_ALARM);
    EXPECT_EQ(IndexToRecordType(3), KVL_RECORD_MOTION);
    EXPECT_EQ(RecordTypeToIndex(KVL_RECORD_MOTION), 3);
    EXPECT_EQ(RecordTypeToIndex(7), 0);
}

TEST(GridHitTest, CellsOfTheGrids)
{
    GridCell cell;
    ASSERT_TRUE(GridHitTest(5, 5, 560, 160, 8, cell));
    EXPECT_EQ(cell.column, 0);
    // The figures fit a label column 80 wide and 24 hour columns of 20: x = 80 is the first hour,
    // and (559 - 80) / 20 gives 23, plus the label column 24.
    ASSERT_TRUE(GridHitTest(80, 20, 560, 160, 8, cell));
    EXPECT_EQ(cell.column, 1);
    EXPECT_EQ(cell.row, 1);
    ASSERT_TRUE(GridHitTest(559, 159, 560, 160, 8, cell));
    EXPECT_EQ(cell.column, 24);
    EXPECT_EQ(cell.row, 7);
    EXPECT_FALSE(GridHitTest(-1, 0, 560, 160, 8, cell));
    EXPECT_FALSE(GridHitTest(600, 10, 700, 200, 8, cell));  // beyond the grid in a larger window
    // Five rows of 20 end at y = 100, so 110 is outside although the window is 200 high.
    EXPECT_FALSE(GridHitTest(10, 110, 560, 200, 5, cell));
}

class RecordScheduleTest : public ConfigFolder {
protected:
    FakeEngine engine;
    // Loads from the files as they are now, so a model made after a save sees what was saved.
    std::unique_ptr<RecordScheduleModel> Make(int channels = 16)
    {
        ConfigContext ctx;
        ctx.channelCount = channels;
        auto model = std::make_unique<RecordScheduleModel>(ctx, engine);
        EXPECT_TRUE(model->Load(rec_, spe_));
        model->LoadConfig();
        model->OnInitPage();
        return model;
    }
    void SetUp() override
    {
        ConfigFolder::SetUp();
        rec_ = Copy("CamRec.xml");
        spe_ = Copy("CamSpeRec.xml");
    }
    wxString rec_, spe_;
};

TEST_F(RecordScheduleTest, WeekGridPressesAndDrags)
{
    auto model = Make();
    ASSERT_TRUE(model->ScheduleEnabled());
    model->ShowCamera(2);
    model->WeekPress({0, 0}, KVL_RECORD_MOTION);  // Set All
    for (const auto& day : model->Week(2))
        for (int type : day)
            EXPECT_EQ(type, KVL_RECORD_MOTION);
    model->WeekPress({0, 4}, KVL_RECORD_NONE);  // "Wen"
    // This press follows the one on the day row, so hour 13 of that day ends as alarm and its
    // other hours stay at none. Column 14 is hour 13 because column 0 holds the labels.
    model->WeekPress({14, 0}, KVL_RECORD_ALARM);  // hour 13 on every day
    EXPECT_EQ(model->Week(2)[3][0], KVL_RECORD_NONE);
    EXPECT_EQ(model->Week(2)[3][13], KVL_RECORD_ALARM);
    EXPECT_EQ(model->Week(2)[0][13], KVL_RECORD_ALARM);
    EXPECT_EQ(model->Week(2)[0][12], KVL_RECORD_MOTION);
    model->WeekDrag({0, 1}, KVL_RECORD_NONE);  // labels are passed over while dragging
    EXPECT_EQ(model->Week(2)[0][0], KVL_RECORD_MOTION);
    EXPECT_TRUE(model->Changed(2));
    EXPECT_FALSE(model->Changed(1));

    // A press that changes nothing still marks the camera.
    model->ShowCamera(4);
    model->WeekPress({1, 1}, KVL_RECORD_NORMAL);
    EXPECT_TRUE(model->Changed(4));

    // Manual mode ignores the grid.
    EXPECT_TRUE(model->SelectSchedule(false));
    // True is returned only when the mode really changes.
    EXPECT_FALSE(model->SelectSchedule(false));
    model->ShowCamera(6);
    model->WeekPress({0, 0}, KVL_RECORD_NONE);
    EXPECT_FALSE(model->Changed(6));
    EXPECT_EQ(model->Week(6)[0][0], KVL_RECORD_NORMAL);
}

TEST_F(RecordScheduleTest, SpecialDatesOnlyTouchUsedSlots)
{
    auto model = Make();
    model->ShowCamera(0);
    EXPECT_TRUE(model->SetSpecialDate(1, 2026, 12, 25));
    EXPECT_FALSE(model->SetSpecialDate(2, 2026, 12, 25));  // "Date Repeated!"
    EXPECT_TRUE(model->SetSpecialDate(1, 2026, 12, 25));   // modifying a slot to its own date
    // The corner sets all hours, but only in slots that are in use.
    model->SpecialPress({0, 0}, KVL_RECORD_NORMAL);
    EXPECT_EQ(model->Special(0)[1].hours[7], KVL_RECORD_NORMAL);
    EXPECT_EQ(model->Special(0)[0].hours[7], KVL_RECORD_NONE);  // not in use: untouched
    // Column 5 is hour 4, and row 2 is slot 1 below the heading.
    model->SpecialDrag({5, 2}, KVL_RECORD_ALARM);
    EXPECT_EQ(model->Special(0)[1].hours[4], KVL_RECORD_ALARM);
    model->DeleteSpecialDate(1);
    EXPECT_EQ(model->Special(0)[1].used, 0);
    // Deleting clears the use mark and the hours but leaves the date in the slot.
    EXPECT_EQ(model->Special(0)[1].year, 2026);
    EXPECT_EQ(model->Special(0)[1].hours[7], KVL_RECORD_NONE);
    EXPECT_TRUE(model->SetSpecialDate(1, 2027, 1, 1));
    EXPECT_EQ(model->Special(0)[1].hours[7], KVL_RECORD_NONE);  // re-added after delete: all none
}

TEST_F(RecordScheduleTest, SaveWritesChangedCamerasAppliesAndReadsBack)
{
    auto model = Make(4);
    model->SaveConfig();  // nothing changed: files written, no engine call
    EXPECT_TRUE(engine.calls.empty());

    model->ShowCamera(1);
    model->WeekPress({3, 2}, KVL_RECORD_MOTION);  // Monday hour 2
    // The date comes before the press, which would otherwise pass over the unused slot.
    model->SetSpecialDate(0, 2026, 5, 1);
    model->SpecialPress({0, 1}, KVL_RECORD_ALARM);
    std::array<bool, kStationMaxChannels> to{};
    to[3] = to[10] = true;  // 10 is beyond the channel count
    model->CopyWeek(to);
    model->SaveConfig();
    // Only the changed camera 1 and the copy's target 3 reach the engine, week before holidays;
    // channel 10 is dropped.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"SetWeekRecordType 1", "SetHolidayRecordType 1",
                                                       "SetWeekRecordType 3", "SetHolidayRecordType 3"}));
    // The week is handed over flat as day * 24 + hour: Monday hour 2 is 26.
    EXPECT_EQ(engine.weeks[0][1 * 24 + 2], KVL_RECORD_MOTION);  // Sunday first
    EXPECT_EQ(engine.weeks[0][0 * 24 + 2], KVL_RECORD_NORMAL);
    EXPECT_EQ(engine.holidays[0][0].used, 1);
    EXPECT_EQ(engine.holidays[0][0].month, 5);
    EXPECT_EQ(engine.holidays[0][0].hourTypes[23], KVL_RECORD_ALARM);

    auto loaded = Make(4);
    EXPECT_EQ(loaded->Week(1)[1][2], KVL_RECORD_MOTION);
    EXPECT_EQ(loaded->Week(3)[1][2], KVL_RECORD_MOTION);
    EXPECT_EQ(loaded->Special(1)[0].year, 2026);
    EXPECT_EQ(loaded->Special(1)[0].hours[0], KVL_RECORD_ALARM);
    EXPECT_NE(ReadText(spe_).find("Day1=\"1,2026-05-01,3,3,"), std::string::npos);
}

TEST_F(RecordScheduleTest, OnlyTheFirstApplyRestoresManualRecordings)
{
    auto model = Make(3);
    std::array<int, kStationMaxChannels> states{};
    states[1] = 1;
    model->SaveManualRecordState(states);
    // Made after the states are saved, so that it can load them.
    auto fresh = Make(3);
    fresh->SelectSchedule(false);
    fresh->SaveConfig();  // mode changed: the first apply of this run
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"EnableScheduleRecord 0 0 0", "EnableScheduleRecord 1 0 1",
                                                       "EnableScheduleRecord 2 0 0"}));
    EXPECT_FALSE(fresh->ScheduleActive());
    // Emptied so that index 1 below belongs to the second apply, which no longer passes on the
    // manual recording of channel 1.
    engine.calls.clear();
    fresh->ApplyScheduleEnable();
    EXPECT_EQ(engine.calls[1], "EnableScheduleRecord 1 0 0");
    EXPECT_NE(ReadText(rec_).find("Enable=\"0\""), std::string::npos);
}
