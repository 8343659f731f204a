#pragma once

#include "CameraBarLogic.h"

class CameraVideoPage;
class ConfigEngine;
class RecordScheduleModel;
class wxWindow;

// The camera bar's station: cameras from the camera video page, the mode from the recording
// page's settings, the question as a message box and the recording calls to the engine (through the pages' engine interface).
class StationCameraBar : public CameraBarStation {
public:
    using FreeSpaceQuery = int (*)(int* megabytes);  // KvlGetTotalDiskFreeSpace in the station

    StationCameraBar(const CameraVideoPage& cameras, RecordScheduleModel& record, ConfigEngine& engine,
                     FreeSpaceQuery freeSpace)
        : m_cameras(cameras), m_record(record), m_engine(engine), m_freeSpace(freeSpace)
    {
    }
    void SetQuestionParent(wxWindow* parent) { m_parent = parent; }

    int ChannelCount() const override;
    bool CameraEnabled(int channel) const override;
    bool ScheduleActive() const override;
    bool ConfirmManualMode() override;
    void LeaveScheduleMode() override;
    int GetRecordStatus(int channel, int* status) override;
    int EnableScheduleRecord(int channel, int scheduleOn, int manualType) override;
    int GetTotalDiskFreeSpace(int* megabytes) override;

private:
    const CameraVideoPage& m_cameras;
    RecordScheduleModel& m_record;
    ConfigEngine& m_engine;
    FreeSpaceQuery m_freeSpace;
    wxWindow* m_parent = nullptr;
};
