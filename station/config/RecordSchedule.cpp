/*
 * Keeps the weekly and special-day recording schedules, with their text form, grid hit test and
 * editing. Presses and drags change the current camera's tables and mark it; SaveConfig writes the
 * marked cameras to two files and sends them through ApplyCamera. The choice between schedule and
 * manual recording has its own flag and reaches the engine through ApplyScheduleEnable. LoadConfig
 * comes first, and OnInitPage clears the marks for a new round of edits.
 */
#include "RecordSchedule.h"

#include <cstdio>

#include "PageValues.h"

using namespace page_values;

namespace schedule_text {
namespace {

int TypeAt(const wxScopedCharBuffer& text, size_t pos)
{
    // Text that ends early leaves its remaining hours without recording.
    if (pos >= text.length())
        return KVL_RECORD_NONE;
    const int type = text.data()[pos] - '0';
    return type >= KVL_RECORD_NONE && type <= KVL_RECORD_ALARM ? type : KVL_RECORD_NONE;
}

wxString Digits(const std::array<int, 24>& hours)
{
    wxString text;
    for (int h = 0; h < 24; ++h) {
        if (h)
            text += ',';
        // Reduced to one digit, because the parsers find each hour by its position, two characters
        // apart.
        text += wxUniChar('0' + (hours[h] & 0xFF) % 10);
    }
    return text;
}

}  // namespace

wxString FormatDay(const std::array<int, 24>& hours)
{
    return Digits(hours);
}

std::array<int, 24> ParseDay(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::array<int, 24> hours{};
    // Hour h is at byte 2 * h, after h digits and h commas, so hour 5 is at byte 10.
    for (int h = 0; h < 24; ++h)
        hours[h] = TypeAt(utf8, 2 * h);
    return hours;
}

wxString FormatSpecial(const SpecialDay& day)
{
    // The zero padding keeps the head at 13 characters for a four-digit year, as in
    // "1,2024-05-01,", and ParseSpecial counts on that length.
    return wxString::Format("%d,%04d-%02d-%02d,", day.used & 0xFF ? 1 : 0, day.year, day.month, day.day) + Digits(day.hours);
}

SpecialDay ParseSpecial(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    SpecialDay day;
    // Reading stops at the first part that does not match, and the parts after it keep the
    // defaults of SpecialDay.
    std::sscanf(utf8.data(), "%d,%d-%d-%d,", &day.used, &day.year, &day.month, &day.day);
    day.used = day.used != 0;
    // Hours are read by position and not by sscanf: hour 0 is at byte 13 and hour 5 at byte 23.
    for (int h = 0; h < 24; ++h)
        day.hours[h] = TypeAt(utf8, 13 + 2 * h);
    return day;
}

}  // namespace schedule_text

int IndexToRecordType(int index)
{
    // The order of the page's list, with alarm before motion. RecordTypeToIndex must stay its
    // inverse.
    static constexpr int kTypes[4] = {KVL_RECORD_NONE, KVL_RECORD_NORMAL, KVL_RECORD_ALARM, KVL_RECORD_MOTION};
    return index >= 0 && index < 4 ? kTypes[index] : KVL_RECORD_NONE;
}

int RecordTypeToIndex(int type)
{
    switch (type) {
    case KVL_RECORD_NORMAL: return 1;
    case KVL_RECORD_ALARM: return 2;
    case KVL_RECORD_MOTION: return 3;
    default: return 0;
    }
}

bool GridHitTest(int x, int y, int clientWidth, int clientHeight, int rows, GridCell& cell)
{
    if (x < 0 || y < 0 || x >= clientWidth || y >= clientHeight)
        return false;
    // Column 0 is the 80 pixel label and each hour after it is 20 wide: x = 80 gives column 1, x =
    // 559 column 24, and x = 560 column 25, which is refused below. The cell is filled in even
    // then, so callers must look at the result first.
    cell.column = x < 80 ? 0 : (x - 80) / 20 + 1;
    cell.row = y / 20;
    // Beyond the grid inside a larger window: ignored.
    return cell.column <= 24 && cell.row < rows;
}

RecordScheduleModel::RecordScheduleModel(ConfigContext context, ConfigEngine& engine)
    : m_context(context), m_engine(engine)
{
}

bool RecordScheduleModel::Load(const wxString& camRecPath, const wxString& camSpeRecPath)
{
    const bool rec = m_recFile.Load(camRecPath);
    // Loaded before the results are combined, so a failure of the first file does not keep the
    // second from loading.
    const bool spe = m_speFile.Load(camSpeRecPath);
    return rec && spe;
}

void RecordScheduleModel::LoadConfig()
{
    m_currentCamera = 0;
    for (int c = 0; c < m_context.channelCount; ++c) {
        const wxString s = CameraSection(c);
        wxString text;
        // A day without a key keeps the hours it had.
        for (int d = 0; d < 7; ++d)
            if (m_recFile.GetValue(s, wxString::Format("Day%d", d + 1), text))
                m_week[c][d] = schedule_text::ParseDay(text);
        for (int k = 0; k < 4; ++k)
            if (m_speFile.GetValue(s, wxString::Format("Day%d", k + 1), text))
                m_special[c][k] = schedule_text::ParseSpecial(text);
    }
    Read(m_recFile, "Schedule", "Enable", m_scheduleEnabled);
    m_scheduleActive = m_scheduleEnabled;
    LoadManualRecordState();
}

void RecordScheduleModel::LoadManualRecordState()
{
    for (int c = 0; c < m_context.channelCount; ++c)
        Read(m_recFile, CameraSection(c), "ManRecStat", m_manRecStat[c]);
}

void RecordScheduleModel::OnInitPage()
{
    m_changed.fill(false);
    m_modeChanged = false;
}

bool RecordScheduleModel::SelectSchedule(bool schedule)
{
    if (schedule == m_scheduleEnabled)
        return false;
    m_scheduleEnabled = schedule;
    m_modeChanged = true;
    return true;
}

void RecordScheduleModel::WeekPress(GridCell cell, int type)
{
    if (!m_scheduleEnabled)
        return;
    WeekSchedule& week = m_week[m_currentCamera];
    // Row 0 stands for all days and column 0 for all hours. Row 0 with column 9 sets hour 8 on all
    // seven days, row 3 with column 0 sets the whole third day, and 0 with 0 fills the week.
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            if ((cell.row == 0 || cell.row == d + 1) && (cell.column == 0 || cell.column == h + 1))
                week[d][h] = type;
    m_changed[m_currentCamera] = true;
}

void RecordScheduleModel::WeekDrag(GridCell cell, int type)
{
    // A drag paints single hours, so passing over a label does not fill a whole row or column.
    // Rows are expected to be at most 7, as GridHitTest gives them for a grid of 8 rows.
    if (!m_scheduleEnabled || cell.column < 1 || cell.row < 1)
        return;
    int& hour = m_week[m_currentCamera][cell.row - 1][cell.column - 1];
    if (hour != type) {
        hour = type;
        m_changed[m_currentCamera] = true;
    }
}

void RecordScheduleModel::SpecialPress(GridCell cell, int type)
{
    if (!m_scheduleEnabled)
        return;
    SpecialDays& days = m_special[m_currentCamera];
    for (int k = 0; k < 4; ++k) {
        // Slots without a date are skipped, even when the header row addresses them all.
        if (!days[k].used || (cell.row != 0 && cell.row != k + 1))
            continue;
        for (int h = 0; h < 24; ++h)
            if (cell.column == 0 || cell.column == h + 1)
                days[k].hours[h] = type;
    }
    m_changed[m_currentCamera] = true;
}

void RecordScheduleModel::SpecialDrag(GridCell cell, int type)
{
    if (!m_scheduleEnabled || cell.column < 1 || cell.row < 1 || cell.row > 4)
        return;
    SpecialDay& day = m_special[m_currentCamera][cell.row - 1];
    if (day.used && day.hours[cell.column - 1] != type) {
        day.hours[cell.column - 1] = type;
        m_changed[m_currentCamera] = true;
    }
}

bool RecordScheduleModel::SetSpecialDate(int slot, int year, int month, int day)
{
    SpecialDays& days = m_special[m_currentCamera];
    // A date may stand in only one used slot. The slot being set is left out of the test, so
    // giving it its own date again succeeds, and dates left in unused slots do not count.
    for (int k = 0; k < 4; ++k)
        if (k != slot && days[k].used && days[k].year == year && days[k].month == month && days[k].day == day)
            return false;
    SpecialDay& target = days.at(slot);
    // The hours stay as they are, so moving a day to another date keeps its recording types.
    target.used = 1;
    target.year = year;
    target.month = month;
    target.day = day;
    m_changed[m_currentCamera] = true;
    return true;
}

void RecordScheduleModel::DeleteSpecialDate(int slot)
{
    SpecialDay& target = m_special[m_currentCamera].at(slot);
    // The old date stays in the slot, but with used at 0 it no longer blocks that date elsewhere.
    target.used = 0;
    target.hours.fill(KVL_RECORD_NONE);
    m_changed[m_currentCamera] = true;
}

void RecordScheduleModel::CopyWeek(const std::array<bool, kStationMaxChannels>& to)
{
    // The current camera may be among the targets; it then gets its own week back and is marked
    // too.
    const WeekSchedule src = m_week[m_currentCamera];
    for (int c = 0; c < m_context.channelCount; ++c)
        if (to[c]) {
            m_week[c] = src;
            m_changed[c] = true;
        }
}

void RecordScheduleModel::CopySpecial(const std::array<bool, kStationMaxChannels>& to)
{
    const SpecialDays src = m_special[m_currentCamera];
    for (int c = 0; c < m_context.channelCount; ++c)
        if (to[c]) {
            // All four slots are replaced, with their dates and unused states, so the target's own
            // special days are lost.
            m_special[c] = src;
            m_changed[c] = true;
        }
}

void RecordScheduleModel::ApplyCamera(int channel)
{
    uint8_t types[168];
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            types[d * 24 + h] = static_cast<uint8_t>(m_week.at(channel)[d][h]);
    m_engine.SetWeekRecordType(channel, types);
    HolidayRecord records[4]{};
    for (int k = 0; k < 4; ++k) {
        const SpecialDay& day = m_special[channel][k];
        records[k].used = day.used & 0xFF;
        records[k].year = static_cast<uint16_t>(day.year);
        records[k].month = static_cast<uint16_t>(day.month);
        records[k].day = static_cast<uint16_t>(day.day);
        for (int h = 0; h < 24; ++h)
            records[k].hourTypes[h] = static_cast<uint8_t>(day.hours[h]);
    }
    m_engine.SetHolidayRecordType(channel, records);
}

void RecordScheduleModel::ApplyScheduleEnable()
{
    m_scheduleActive = m_scheduleEnabled;
    for (int c = 0; c < m_context.channelCount; ++c) {
        // Only the first apply after start-up restores the manual recordings of the last run.
        const int manual = m_firstApply && m_manRecStat[c] ? KVL_RECORD_NORMAL : KVL_RECORD_NONE;
        m_engine.EnableScheduleRecord(c, m_scheduleActive ? 1 : 0, manual);
    }
    // Cleared only after the loop, so that all channels count as part of the first apply.
    m_firstApply = false;
}

void RecordScheduleModel::SaveConfig()
{
    for (int c = 0; c < m_context.channelCount; ++c) {
        if (!m_changed[c])
            continue;
        const wxString s = CameraSection(c);
        for (int d = 0; d < 7; ++d)
            Write(m_recFile, s, wxString::Format("Day%d", d + 1), schedule_text::FormatDay(m_week[c][d]));
        for (int k = 0; k < 4; ++k)
            Write(m_speFile, s, wxString::Format("Day%d", k + 1), schedule_text::FormatSpecial(m_special[c][k]));
        ApplyCamera(c);
    }
    Write(m_recFile, "Schedule", "Enable", m_scheduleEnabled);
    // The engine is told only of a real switch, since after the first apply another call would
    // send KVL_RECORD_NONE as the manual type for each channel.
    if (m_modeChanged)
        ApplyScheduleEnable();
    m_recFile.Save();
    m_speFile.Save();
}

void RecordScheduleModel::SaveManualRecordState(const std::array<int, kStationMaxChannels>& states)
{
    // The states are kept in memory as well as in the file. Schedule edits not yet saved stay out
    // of this save, because they reach m_recFile only in SaveConfig.
    for (int c = 0; c < m_context.channelCount; ++c) {
        m_manRecStat[c] = states[c] != 0;
        Write(m_recFile, CameraSection(c), "ManRecStat", m_manRecStat[c]);
    }
    m_recFile.Save();
}
