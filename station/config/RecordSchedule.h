#pragma once

#include <array>
#include <functional>

#include <wx/string.h>

#include "ConfigEngine.h"
#include "StationGlobals.h"
#include "XmlSettingsFile.h"

// Record types per hour: KVL_RECORD_NONE 0, NORMAL 1, MOTION 2, ALARM 3.
using WeekSchedule = std::array<std::array<int, 24>, 7>;  // [day, 0 = Sunday][hour]

struct SpecialDay {
    int used = 0;
    int year = 0, month = 0, day = 0;
    std::array<int, 24> hours{};
};
using SpecialDays = std::array<SpecialDay, 4>;

// The texts of the schedule files. A day of the week: 24 digits separated by commas (47
// characters); a special date: "%d,%04d-%02d-%02d," then the 24 digits (60 characters). Reading
// takes the digits at their fixed places; a missing place or one that holds no known type reads
// as no recording.
namespace schedule_text {
wxString FormatDay(const std::array<int, 24>& hours);
std::array<int, 24> ParseDay(const wxString& text);
wxString FormatSpecial(const SpecialDay& day);
SpecialDay ParseSpecial(const wxString& text);
}  // namespace schedule_text

// Colour index of the grids (none, continuous, alarm, motion) to record type and back.
int IndexToRecordType(int index);
int RecordTypeToIndex(int type);

// Where a grid point lands: label column 80 wide, hour columns 20 wide, rows 20 high.
struct GridCell {
    int column = 0, row = 0;
};
bool GridHitTest(int x, int y, int clientWidth, int clientHeight, int rows, GridCell& cell);

// The recording schedule page's settings ("config/CamRec.xml", "config/CamSpeRec.xml").
class RecordScheduleModel {
public:
    RecordScheduleModel(ConfigContext context, ConfigEngine& engine);

    bool Load(const wxString& camRecPath, const wxString& camSpeRecPath);
    void LoadConfig();
    void LoadManualRecordState();
    void OnInitPage();
    void ShowCamera(int channel) { m_currentCamera = channel; }
    void SaveConfig();
    void ApplyCamera(int channel);
    void ApplyScheduleEnable();
    void SaveManualRecordState(const std::array<int, kStationMaxChannels>& states);

    // Mode radios: true when the mode changed.
    bool SelectSchedule(bool schedule);
    // Grid edits (schedule mode only; a press marks the camera changed on every hit).
    void WeekPress(GridCell cell, int type);
    void WeekDrag(GridCell cell, int type);
    void SpecialPress(GridCell cell, int type);
    void SpecialDrag(GridCell cell, int type);
    // Special dates of the current camera; false when another used slot has the same date.
    bool SetSpecialDate(int slot, int year, int month, int day);
    void DeleteSpecialDate(int slot);
    // Apply-to: the week table or the special dates of the current camera onto the chosen ones.
    void CopyWeek(const std::array<bool, kStationMaxChannels>& to);
    void CopySpecial(const std::array<bool, kStationMaxChannels>& to);

    const WeekSchedule& Week(int channel) const { return m_week.at(channel); }
    const SpecialDays& Special(int channel) const { return m_special.at(channel); }
    bool ScheduleEnabled() const { return m_scheduleEnabled; }
    bool ScheduleActive() const { return m_scheduleActive; }
    bool Changed(int channel) const { return m_changed.at(channel); }
    bool ModeChanged() const { return m_modeChanged; }
    int CurrentCamera() const { return m_currentCamera; }

private:
    ConfigContext m_context;
    ConfigEngine& m_engine;
    XmlSettingsFile m_recFile, m_speFile;
    std::array<WeekSchedule, kStationMaxChannels> m_week{};
    std::array<SpecialDays, kStationMaxChannels> m_special{};
    std::array<bool, kStationMaxChannels> m_manRecStat{};
    std::array<bool, kStationMaxChannels> m_changed{};
    bool m_scheduleEnabled = false;
    bool m_scheduleActive = false;
    bool m_modeChanged = false;
    bool m_firstApply = true;
    int m_currentCamera = 0;
};
