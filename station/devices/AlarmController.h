#pragma once

#include "AlarmProtocol.h"
#include "CnComm.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class XmlSettingsFile;

constexpr int kAlarmCameras = 24;

// The live alarm controller: its settings, its port, the poll cycle's steps, replies and the
// output frame. The dialog is a thin window over it.
class AlarmController {
public:
    using NotifyRecord = std::function<void(int camera, int recordType)>;
    enum class Status { Connected, NoController, PortFailed };

    AlarmController(NotifyRecord notify, std::function<int()> channelCount);
    ~AlarmController();

    // "Alarm.xml"; missing keys leave their fields as they are.
    void LoadConfig(const XmlSettingsFile& file);
    void SaveConfig(XmlSettingsFile& file) const;
    bool LoadProtocol(const std::string& folder);  // folder/<protocol name>.xml
    void SetProtocol(const AlarmProtocol& p) { m_protocol = p; m_baudRate = p.Baudrate; }
    void SetPtzComPorts(const std::array<int, kAlarmCameras>& ports) { m_ptzComPorts = ports; }
    bool IsPtzComPort(int port) const;

    bool OpenPort(int port, int baudRate);
    void RegisterReceive();  // the port's notify callback runs ParseReply
    void SendQuery();
    void ParseReply();
    void RequestCamera(int camera);  // the motion callback
    void TriggerCameraOutputs();
    void SendOutputs();
    void TickOutputs();
    void ManualStop(int selection);  // 0 all, n output n
    void AllOff();                   // the poll thread's exit
    void WatchdogTick();
    Status CurrentStatus() const;
    static const char* StatusText(Status s);

    // Receives the status text's state each cycle (hand it to the GUI thread).
    std::function<void(Status)> statusSink;
    // One poll cycle; sleep is called with 400, 250 and 250 ms.
    void PollCycle(const std::function<void(int)>& sleep);

    std::atomic<int> m_comPort{0};
    std::atomic<int> m_holdTicks{10};
    std::string m_protocolName;
    int m_globalRun = 0;
    std::array<std::array<std::atomic<int>, kAlarmPoints>, kAlarmCameras> m_alarmIn{};
    std::array<std::array<std::atomic<int>, kAlarmPoints>, kAlarmCameras> m_alarmOut{};
    std::atomic<int> m_baudRate{0};
    AlarmProtocol m_protocol;

    std::array<int, kAlarmPoints> Inputs() const;
    std::array<int, kAlarmPoints> Outputs();
    std::array<int, kAlarmPoints> Countdowns();
    bool PortOpen() const { return m_portOpen; }
    bool Answering() const { return m_answering != 0; }
    int RepliesSeen() const { return m_repliesSeen; }

private:
    static void OnCommReceive(void* user, int);

    NotifyRecord m_notify;
    std::function<int()> m_channelCount;
    cnComm m_comm;
    std::mutex m_outputLock;
    std::array<int, kAlarmPoints> m_outputOn{};
    std::array<int, kAlarmPoints> m_outputCountdown{};
    std::array<std::atomic<int>, kAlarmPoints> m_inputState{};
    std::array<std::atomic<int>, kAlarmCameras> m_cameraAlarmPending{};
    std::atomic<int> m_alarmPending{0};
    std::atomic<bool> m_portOpen{false};
    std::atomic<int> m_answering{0};
    std::atomic<int> m_watchdog{3};
    std::atomic<int> m_repliesSeen{0};  // replies read, valid or not
    std::array<int, kAlarmCameras> m_ptzComPorts{};
};
