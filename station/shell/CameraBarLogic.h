#pragma once

#include <array>
#include <vector>

#include "MainLayout.h"
#include "StationGlobals.h"

// What the camera bar needs of the station: the cameras' settings, the recording page's mode and
// the engine's recording calls. The station answers it from the settings and the engine; tests
// from a stand-in.
class CameraBarStation {
public:
    virtual ~CameraBarStation() = default;
    virtual int ChannelCount() const = 0;
    virtual bool CameraEnabled(int channel) const = 0;
    // The recording page's schedule mode is in force.
    virtual bool ScheduleActive() const = 0;
    // Asks the operator whether to switch the station to manual recording.
    virtual bool ConfirmManualMode() = 0;
    // Leaves schedule mode on the recording page and stores that at once.
    virtual void LeaveScheduleMode() = 0;
    virtual int GetRecordStatus(int channel, int* status) = 0;
    virtual int EnableScheduleRecord(int channel, int scheduleOn, int manualType) = 0;
    virtual int GetTotalDiskFreeSpace(int* megabytes) = 0;
};

// The camera bar's state without its window: one picture per camera showing whether it records,
// is armed for event recording, is idle or is off; clicks toggle manual recording.
class CameraBarLogic {
public:
    static constexpr int kIcons = MainLayout::kCameraIcons;
    // Record status values of the engine.
    enum : int { StatusUnknown = -1, StatusIdle = 0, StatusRecording = 1, StatusArmed = 2 };
    // Picture states: skin/CamControl/<camera>-<state>.bmp.
    enum : int { PictureIdle = 1, PictureOff = 2, PictureArmed = 3, PictureRecording = 4 };
    // Manual record types handed to the engine.
    enum : int { RecordNone = 0, RecordNormal = 1 };

    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    struct Draw {
        int icon = 0;   // 0..23
        int state = 0;  // picture state
    };

    // Icon grid from the layout's camera-bar values; statuses back to unknown, all dirty.
    void ApplyLayout(const MainLayout& layout);

    // Picture state for an engine record status; a status outside the known ones shows "off".
    static int PictureForStatus(int status);

    // Polls every channel's record status and marks changed pictures dirty.
    void RefreshRecordStatus(CameraBarStation& station);

    // The pictures to draw now: every dirty camera, or all 24 when all is set; clears their
    // dirty marks. Reads the total free space once.
    std::vector<Draw> IconsToDraw(bool all, CameraBarStation& station);

    // The enabled camera whose picture box holds the point, or -1.
    int CameraAt(int x, int y, const CameraBarStation& station) const;

    // A click: toggles the manual recording of the camera under the point.
    void Click(int x, int y, CameraBarStation& station);

    // Manual recording switch for one channel (on is then not used: the camera toggles) or all
    // (-1: every enabled camera on or off). In schedule mode the station first leaves it after a
    // question, and every other camera's manual recording stops.
    void SetManualRecord(bool on, int channel, CameraBarStation& station);

    // The manual recording the operator chose last (1: records), once: true and the states when a
    // choice was made since the last call. Each camera the choice left alone keeps its status.
    bool TakeManualChoice(std::array<int, kStationMaxChannels>& states);

    const Box& IconBox(int icon) const { return m_boxes.at(icon); }
    int RecordStatus(int channel) const { return m_recordStatus.at(channel); }
    const std::array<int, kIcons>& RecordStatuses() const { return m_recordStatus; }

private:
    std::array<int, kIcons> m_recordStatus = Unknown();
    std::array<int, kStationMaxChannels> m_manualChoice{};
    bool m_manualChosen = false;
    std::array<bool, kIcons> m_dirty = AllDirty();
    std::array<Box, kIcons> m_boxes{};

    static std::array<int, kIcons> Unknown();
    static std::array<bool, kIcons> AllDirty();
    int Channels(const CameraBarStation& station) const;
};
