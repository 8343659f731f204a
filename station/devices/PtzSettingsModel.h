#pragma once

#include "PtzSender.h"
#include "PtzTour.h"

#include <array>
#include <functional>
#include <string>

#include <wx/string.h>

#include "XmlSettingsFile.h"

// The edited PTZ values of one camera, as the settings page shows them.
struct CameraPtzSettings {
    std::string protocolName = "NONE";
    int protocolIndex = 0;  // 0 "NONE", else 1-based into the table
    int comIndex = 0;       // 0-based: port COM(index + 1)
    int baudRate = 9600;
    int address = 0;
    int sendTimes = 1;
    int panSpeed = 0;
    int tiltSpeed = 0;
};

// One preset as the speed-dome dialog edits it.
struct PresetEntry {
    bool inUse = false;
    bool inTour = false;
    int stayTime = 10;
    int linkedInput = -1;
    std::string memo;
};

// Reads a "Psp%d" value "in use,in tour,stay time,linked input,memo". The memo is everything
// after the fourth comma, so a memo holding commas comes back whole.
PresetEntry ParsePresetValue(const std::string& value);
std::string FormatPresetValue(const PresetEntry& entry);

// The station's PTZ hub for the whole run: the protocol table, the per-camera settings of
// "CamPtz.xml" (edited and applied), the presets of "CamPsp.xml", the senders and the tour.
// Display-free: the settings page, the pad and the speed-dome dialog are thin windows over it.
class PtzSettingsModel {
public:
    enum class StoreResult { Stored, OutOfRange, Exists };

    // Reads the protocol table from configFolder/ptz (warn receives "no ptz directory!" when
    // it is missing), loads configFolder/CamPtz.xml and configFolder/CamPsp.xml, reads the
    // presets and switches every tour off.
    PtzSettingsModel(const wxString& configFolder, std::function<int()> channelCount,
                     PtzProtocolTable::WarningSink warn = {});
    PtzSettingsModel(const PtzSettingsModel&) = delete;
    PtzSettingsModel& operator=(const PtzSettingsModel&) = delete;

    // The settings-page contract.
    void LoadConfig();
    void OnInitPage();
    void ShowCamera(int camera);
    void SaveConfig();
    void ApplyCamera(int camera);

    int CurrentCamera() const { return m_current; }
    const CameraPtzSettings& Camera(int camera) const { return m_cameras.at(camera); }
    bool Changed(int camera) const { return m_changed.at(camera); }

    // Edits of the current camera; each marks it changed.
    void SetProtocolIndex(int index);
    void SetComIndex(int index);
    void SetBaudSelection(int selection);  // entries 2400, 4800, 9600, 19200
    void SetAddress(int address);
    void SetSendTimesSelection(int selection);  // entry i: i + 1 sends
    void SetPanSpeed(int speed);
    void SetTiltSpeed(int speed);
    static int ClampSpeed(int speed) { return speed < 0 ? 0 : (speed > 255 ? 255 : speed); }
    // Position of rate among the baud entries, 0 when it is none of them.
    static int BaudSelection(int rate);

    // Senders (any thread). Plain commands use the camera's applied values.
    bool SendPtzCommand(int channel, int command) { return m_sender.SendPtzCommand(channel, command); }
    // Where a PTZ port that fails, and works again, is said.
    DeviceFaults& SendFaults() { return m_sender.Faults(); }
    // A network viewer's request: plain commands 0..37 of channels below the channel count.
    bool SendNetworkCommand(int channel, int command) { return m_sender.SendNetworkCommand(channel, command); }
    bool SendPresetCommand(int camera, int command, int preset, int second) {
        return m_sender.SendPresetCommand(camera, command, preset, second);
    }
    bool TestPtzCommand(int command, const PtzSendValues& values) { return m_sender.TestPtzCommand(command, values); }

    const PtzProtocolTable& Protocols() const { return m_table; }
    // The camera's applied protocol, nullptr for "NONE".
    const PtzProtocol* AppliedProtocol(int camera) const;
    bool IsSpeedDome(int camera) const;
    int ChannelCount() const;

    // Presets 1..32 of a camera (GUI thread). LoadPresets rereads them all from the document.
    void LoadPresets();
    PresetEntry Preset(int camera, int number) const;
    StoreResult StorePreset(int camera, int number, const std::string& memo, bool inTour, int stayTime);
    bool ModifyPreset(int camera, int number, const std::string& memo, bool inTour, int stayTime);
    bool DeletePreset(int camera, int number);
    bool CallPreset(int camera, int number) { return SendPresetCommand(camera, Call, number, 0); }
    bool CallMenuPreset(int camera);
    void SetTour(int camera, bool on);
    bool TourOn(int camera) const;

    // The tour's ticks call presets on the tour thread (PtzCruiseThread::Start(model.Tour())).
    PtzTour& Tour() { return m_tour; }
    // Every channel's PTZ port number (Com_Port + 1) as last saved, for the alarm controller.
    std::array<int, kPtzCameras> SavedComPorts() const;

private:
    bool ValidCamera(int camera) const { return camera >= 0 && camera < kPtzCameras && camera < ChannelCount(); }
    void MarkChanged() { m_changed[m_current] = true; }
    CameraPtzSettings& Current() { return m_cameras[m_current]; }
    void WritePreset(int camera, int number);

    std::function<int()> m_channelCount;
    PtzProtocolTable m_table;
    std::array<CameraPtzState, kPtzCameras> m_state;
    PtzSender m_sender;
    PtzTour m_tour;
    XmlSettingsFile m_ptzFile;
    XmlSettingsFile m_presetFile;
    std::array<CameraPtzSettings, kPtzCameras> m_cameras{};
    std::array<bool, kPtzCameras> m_changed{};
    std::array<std::array<std::string, 33>, kPtzCameras> m_memos{};  // GUI thread only
    int m_current = 0;
};
