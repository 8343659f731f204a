#pragma once

#include "AlarmProtocol.h"
#include "CnComm.h"
#include "DeviceFaults.h"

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

    // Opens COM<port> for the controller; a failure is said (once) unless quiet.
    bool OpenPort(int port, int baudRate, bool quiet = false);
    // Start-up found the port among the cameras' PTZ ports: it stays closed, and that is said.
    void PortReserved(int port);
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
    // One poll cycle; sleep is called with 400, 250 and 250 ms. A port that failed or was lost
    // is tried again every few cycles; a controller that stops or starts answering is said.
    void PollCycle(const std::function<void(int)>& sleep);
    static constexpr int kReopenCycles = 5;
    static constexpr int kSilentCycles = 3;  // cycles without a reply before that is said

    // Where the port's and the controller's faults are said, once each, and their end.
    DeviceFaults& Faults() { return m_faults; }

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
    bool LineLost() const { return m_comm.LineLost(); }  // until the next poll cycle closes it
    bool Answering() const { return m_answering != 0; }
    int RepliesSeen() const { return m_repliesSeen; }

private:
    static void OnCommReceive(void* user, int);
    std::string PortName() const { return "COM" + std::to_string(m_comPort.load()); }
    void CheckLine();
    void SayAnswering(Status status);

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
    std::mutex m_openLock;                 // opening and closing the port, from the GUI and poll threads
    std::atomic<bool> m_reopen{false};     // the port failed or was lost: try it again
    int m_cyclesToReopen = kReopenCycles;  // poll thread only
    int m_silentCycles = 0;                // poll thread only
    bool m_answeredOnce = false;           // poll thread only
    DeviceFaults m_faults;
};
