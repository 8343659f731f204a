#pragma once

#include "ConfigEngine.h"
#include "StationPages.h"

class DisplayPanel;
class EventLogStore;
class StationSettings;

// The narrow page interfaces of the main window and the display panel, answered from the
// settings models that the configuration dialog edits.
StationPages MakeModelPages(StationSettings& settings);

// What the settings pages hand to the rest of the station: the live display's names, colours
// and sequence, the kiosk locks and the start-with-the-system entry.
class MainStationSink : public StationSink {
public:
    void SetDisplayPanel(DisplayPanel* panel) { m_panel = panel; }
    // Where an autostart entry that cannot be written or removed is booked; none: standard error only.
    void SetEventLog(EventLogStore* log) { m_log = log; }
    void SetChannelName(int channel, const wxString& name) override;
    void SetOsdColours(uint32_t normalRgb, uint32_t selectedRgb) override;
    void SetLoopInterval(int seconds) override;
    void RepaintDisplay() override;
    void SetKioskLocks(bool ctrlAltDel, bool taskKeys, bool taskBar) override;
    void SetAutoRun(const wxString& command) override;

private:
    DisplayPanel* m_panel = nullptr;
    EventLogStore* m_log = nullptr;
};
