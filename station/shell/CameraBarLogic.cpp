/*
 * Keeps the last polled record status and a dirty mark for each camera, and turns them into
 * pictures to draw and recording commands. RefreshRecordStatus sets the marks, IconsToDraw uses
 * and clears them. Commands do not touch the stored status, so a picture changes when a later poll
 * reports it. ApplyLayout must run before clicks can hit anything, as the boxes start out empty.
 */
#include "CameraBarLogic.h"

#include <algorithm>

std::array<int, CameraBarLogic::kIcons> CameraBarLogic::Unknown()
{
    std::array<int, kIcons> a;
    a.fill(StatusUnknown);
    return a;
}

std::array<bool, CameraBarLogic::kIcons> CameraBarLogic::AllDirty()
{
    std::array<bool, kIcons> a;
    a.fill(true);
    return a;
}

void CameraBarLogic::ApplyLayout(const MainLayout& layout)
{
    for (int i = 0; i < kIcons; ++i) {
        const LayoutPoint p = layout.CameraIconPosition(i);
        m_boxes[i] = {p.x, p.y, layout.camIconSize.width, layout.camIconSize.height};
    }
    m_recordStatus = Unknown();
    m_dirty = AllDirty();
}

int CameraBarLogic::PictureForStatus(int status)
{
    // Indexed by status + 1, so that unknown (-1) takes entry 0, off, and armed (2) takes entry 3.
    static constexpr int kStates[] = {PictureOff, PictureIdle, PictureRecording, PictureArmed};
    if (status < StatusUnknown || status > StatusArmed)
        return PictureOff;
    return kStates[status + 1];
}

int CameraBarLogic::Channels(const CameraBarStation& station) const
{
    // Limits the station's count to the arrays' size, so the channel loops can index them
    // unchecked.
    return std::clamp(station.ChannelCount(), 0, kIcons);
}

void CameraBarLogic::RefreshRecordStatus(CameraBarStation& station)
{
    const int channels = Channels(station);
    for (int ch = 0; ch < channels; ++ch) {
        // Starts from the old value: a call that leaves status unwritten marks nothing dirty.
        int status = m_recordStatus[ch];
        station.GetRecordStatus(ch, &status);
        if (status != m_recordStatus[ch])
            m_dirty[ch] = true;
        m_recordStatus[ch] = status;
    }
}

std::vector<CameraBarLogic::Draw> CameraBarLogic::IconsToDraw(bool all, CameraBarStation& station)
{
    int freeMegabytes = 0;
    // A failed query also leaves the count at 0, so the result code is needed to tell that from a
    // full disk.
    const bool freeKnown = station.GetTotalDiskFreeSpace(&freeMegabytes) == 0;
    const int channels = Channels(station);
    std::vector<Draw> draws;
    for (int i = 0; i < kIcons; ++i) {
        int state = PictureOff;
        bool draw = all;
        // Disabled cameras and places beyond the channel count are drawn only in a full redraw, as
        // off.
        if (i < channels && station.CameraEnabled(i)) {
            draw = all || m_dirty[i];
            // No free disk space at all: every camera shows idle, whatever it does.
            state = freeKnown && freeMegabytes == 0 ? PictureIdle : PictureForStatus(m_recordStatus[i]);
        }
        if (draw) {
            draws.push_back({i, state});
            m_dirty[i] = false;
        }
    }
    return draws;
}

int CameraBarLogic::CameraAt(int x, int y, const CameraBarStation& station) const
{
    const int channels = Channels(station);
    for (int i = 0; i < channels; ++i) {
        const Box& b = m_boxes[i];
        // The right and bottom edges are excluded, so a point between two touching boxes belongs
        // to one of them.
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height)
            return station.CameraEnabled(i) ? i : -1;
    }
    return -1;
}

void CameraBarLogic::Click(int x, int y, CameraBarStation& station)
{
    const int camera = CameraAt(x, y, station);
    // The false matters only when this click ends schedule mode: the other enabled cameras then
    // stop.
    if (camera >= 0)
        SetManualRecord(false, camera, station);
}

void CameraBarLogic::SetManualRecord(bool on, int channel, CameraBarStation& station)
{
    const int channels = Channels(station);
    if (channel >= channels)
        return;
    // Only an idle camera starts; recording, armed and unknown ones are switched to none.
    auto toggled = [this](int ch) { return m_recordStatus[ch] == StatusIdle ? RecordNormal : RecordNone; };
    // What each camera records from now on, kept for the next start at once: a power cut must
    // not bring back the choice before this one.
    for (int ch = 0; ch < kStationMaxChannels; ++ch)
        m_manualChoice[ch] = ch < kIcons && m_recordStatus[ch] > 0 ? 1 : 0;
    const auto set = [&](int ch, int type) {
        station.EnableScheduleRecord(ch, 0, type);
        m_manualChoice[ch] = type == RecordNormal ? 1 : 0;
        m_manualChosen = true;
    };
    if (station.ScheduleActive()) {
        if (!station.ConfirmManualMode())
            return;
        station.LeaveScheduleMode();
    } else if (channel >= 0) {
        if (station.CameraEnabled(channel))
            set(channel, toggled(channel));
        // Outside schedule mode a single channel ends here; -1 goes on to the loop over all
        // cameras.
        return;
    }
    const int all = on ? RecordNormal : RecordNone;
    for (int ch = 0; ch < channels; ++ch)
        if (station.CameraEnabled(ch))
            set(ch, ch == channel ? toggled(ch) : all);
}

bool CameraBarLogic::TakeManualChoice(std::array<int, kStationMaxChannels>& states)
{
    if (!m_manualChosen)
        return false;
    // Cleared on reading, so the same choice is handed over once; without a new one, states is
    // left untouched.
    m_manualChosen = false;
    states = m_manualChoice;
    return true;
}
