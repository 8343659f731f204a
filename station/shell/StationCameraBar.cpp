#include "StationCameraBar.h"

#include <wx/intl.h>

#include "MessageBox.h"
#include "ConfigEngine.h"
#include "RecordSchedule.h"
#include "StationGlobals.h"
#include "StationPages.h"

int StationCameraBar::ChannelCount() const
{
    return ::ChannelCount;
}

bool StationCameraBar::CameraEnabled(int channel) const
{
    return m_cameras.CameraEnabled(channel);
}

bool StationCameraBar::ScheduleActive() const
{
    return m_record.ScheduleActive();
}

bool StationCameraBar::ConfirmManualMode()
{
    return ShowMessage(_("Are you sure want to switch to manual record mode ?"), "DVR", wxYES_NO | wxICON_QUESTION,
                       m_parent) == wxYES;
}

void StationCameraBar::LeaveScheduleMode()
{
    // From the stored settings, so that edits a cancelled configuration dialog left in memory
    // are not written with the mode; saving the mode change also turns the engine's schedule
    // off for every channel and writes Schedule/Enable "0" at once.
    m_record.LoadConfig();
    m_record.OnInitPage();
    m_record.SelectSchedule(false);
    m_record.SaveConfig();
}

int StationCameraBar::GetRecordStatus(int channel, int* status)
{
    return m_engine.GetRecordStatus(channel, status);
}

int StationCameraBar::EnableScheduleRecord(int channel, int scheduleOn, int manualType)
{
    return m_engine.EnableScheduleRecord(channel, scheduleOn, manualType);
}

int StationCameraBar::GetTotalDiskFreeSpace(int* megabytes)
{
    return m_freeSpace ? m_freeSpace(megabytes) : -1;
}
