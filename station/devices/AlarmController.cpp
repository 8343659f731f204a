/*
 * Polls an alarm controller over a serial line, turns its active inputs into record requests and
 * switches its outputs for cameras in alarm. PollCycle is the heartbeat: it mends the line, sends
 * a query, judges the answer, then starts and times the outputs. Replies come in separately
 * through the receive callback, which feeds ParseReply and refreshes the watchdog. Output states
 * and countdowns share m_outputLock, while m_openLock guards opening and closing the port.
 * LoadConfig has to run before LoadProtocol, which looks up the configured protocol name and
 * supplies the baud rate for reopening.
 */
#include "AlarmController.h"

#include "Recbase.h"
#include "XmlSettingsFile.h"

#include <chrono>
#include <cstdio>
#include <thread>

AlarmController::AlarmController(NotifyRecord notify, std::function<int()> channelCount)
    : m_notify(std::move(notify)), m_channelCount(std::move(channelCount)) {
    // -1 matches no valid port number, so a camera without a PTZ port cannot block one in
    // IsPtzComPort.
    m_ptzComPorts.fill(-1);
}

AlarmController::~AlarmController() { m_comm.Close(); }

namespace {

// Leaves out untouched when the key is missing or does not start with a number, so the caller's
// present value serves as the default. Text after the number is ignored: "12abc" reads as 12.
bool ReadInt(const XmlSettingsFile& file, const wxString& section, const wxString& key, int& out) {
    wxString v;
    int n = 0;
    if (!file.GetValue(section, key, v) || std::sscanf(v.utf8_string().c_str(), "%d", &n) != 1) return false;
    out = n;
    return true;
}

void ReadMap(const XmlSettingsFile& file, const wxString& section, const wxString& key,
             std::array<std::atomic<int>, kAlarmPoints>& map) {
    wxString v;
    if (!file.GetValue(section, key, v)) return;  // a fresh map per key: never the previous camera's
    // Starts from zeros, so a short list leaves the remaining points off: "1,0,5" turns on points
    // 0 and 2. Any value other than 0 is stored as 1.
    int n[kAlarmPoints] = {};
    std::sscanf(v.utf8_string().c_str(), "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2],
                &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12], &n[13], &n[14], &n[15]);
    for (int i = 0; i < kAlarmPoints; ++i) map[i] = n[i] ? 1 : 0;
}

// Writes the comma-separated form that ReadMap reads back.
wxString MapText(const std::array<std::atomic<int>, kAlarmPoints>& map) {
    wxString s;
    for (int i = 0; i < kAlarmPoints; ++i) s << (i ? "," : "") << map[i].load();
    return s;
}

}  // namespace

void AlarmController::LoadConfig(const XmlSettingsFile& file) {
    int v = 0;
    if (ReadInt(file, "Port", "ComPort", v)) m_comPort = v;
    if (ReadInt(file, "AlarmOutLong", "Times", v)) m_holdTicks = v;
    wxString name;
    if (file.GetValue("Protocol", "Name", name)) m_protocolName = name.utf8_string();
    ReadInt(file, "AlarmGlobal", "Run", m_globalRun);
    // The channel count may exceed the arrays, so it is capped at kAlarmCameras here and in the
    // other camera loops.
    int cameras = std::min(m_channelCount(), kAlarmCameras);
    for (int c = 0; c < cameras; ++c) {
        // Sections count from 1 with two digits: camera 0 is Cam01.
        wxString section = wxString::Format("Cam%02d", c + 1);
        ReadMap(file, section, "AlarmIn", m_alarmIn[c]);
        ReadMap(file, section, "AlarmOut", m_alarmOut[c]);
    }
}

void AlarmController::SaveConfig(XmlSettingsFile& file) const {
    file.SetValue("Port", "ComPort", wxString::Format("%d", m_comPort.load()));
    file.SetValue("AlarmOutLong", "Times", wxString::Format("%d", m_holdTicks.load()));
    file.SetValue("Protocol", "Name", wxString::FromUTF8(m_protocolName));
    file.SetValue("AlarmGlobal", "Run", wxString::Format("%d", m_globalRun));
    int cameras = std::min(m_channelCount(), kAlarmCameras);
    for (int c = 0; c < cameras; ++c) {
        wxString section = wxString::Format("Cam%02d", c + 1);
        file.SetValue(section, "AlarmIn", MapText(m_alarmIn[c]));
        file.SetValue(section, "AlarmOut", MapText(m_alarmOut[c]));
    }
    file.Save();
}

bool AlarmController::LoadProtocol(const std::string& folder) {
    bool ok = LoadAlarmProtocol(folder, m_protocolName, m_protocol);
    m_baudRate = m_protocol.Baudrate;
    return ok;
}

bool AlarmController::IsPtzComPort(int port) const {
    for (int c = 0; c < std::min(m_channelCount(), kAlarmCameras); ++c)
        if (m_ptzComPorts[c] == port) return true;
    return false;
}

namespace {
const char* const kAlarmDevice = "alarm controller";
}

bool AlarmController::OpenPort(int port, int baudRate, bool quiet) {
    std::lock_guard<std::mutex> guard(m_openLock);
    // Cleared first, so a port number outside 1 to 1024 is not tried again; a failed opening
    // further down sets it once more.
    m_reopen = false;
    if (port < 1 || port > 1024) {
        m_portOpen = false;
        return false;
    }
    const std::string com = "COM" + std::to_string(port);
    // Windows needs this device prefix to open ports from COM10 upwards; lower numbers accept it
    // too.
    m_comm.SetPortName("\\\\.\\" + com);
    std::string failure;
    if (!m_comm.Open())
        failure = m_comm.OpenFailure();
    else if (!m_comm.SetupPort() || !m_comm.SetState(baudRate, 8, 0, 0))
        failure = "the line cannot be set to " + std::to_string(baudRate) + " baud";
    m_portOpen = failure.empty();
    if (!m_portOpen) {
        m_reopen = true;
        // Restarts the wait at each failure, so CheckLine spaces its attempts kReopenCycles polls
        // apart.
        m_cyclesToReopen = kReopenCycles;
        if (!quiet)
            m_faults.Fault(kAlarmDevice, "alarm controller port " + com + " cannot be opened: " + failure +
                                             "; alarm inputs are not watched");
    }
    return m_portOpen;
}

void AlarmController::PortReserved(int port) {
    // Stops CheckLine from opening the port later on its own, which would take it from the camera.
    m_reopen = false;
    m_faults.Fault(kAlarmDevice, "alarm controller port COM" + std::to_string(port) +
                                     " is a camera's PTZ port, so it is not opened; alarm inputs are not watched");
}

// A hung-up port is closed and said; a port that failed or was lost is tried again now and then
// (an adapter plugged back in), quietly: its fault was said already.
void AlarmController::CheckLine() {
    if (m_portOpen && m_comm.LineLost()) {
        {
            std::lock_guard<std::mutex> guard(m_openLock);
            m_portOpen = false;
            m_comm.Close();
            m_reopen = true;
            m_cyclesToReopen = kReopenCycles;
        }
        // A controller that comes back gets the same few cycles of patience as at first start.
        m_answeredOnce = false;
        m_faults.Fault(kAlarmDevice, "alarm controller port " + PortName() +
                                         " was lost (the device hung up or vanished); alarm inputs are not watched "
                                         "until it is back");
        return;
    }
    // The countdown runs only while the port is closed and wanted. OpenPort takes m_openLock
    // itself, so it must be called with that lock released.
    if (!m_portOpen && m_reopen && --m_cyclesToReopen <= 0) OpenPort(m_comPort, m_baudRate, true);
}

// Turns the status of each poll into fault or recovery messages, with patience that depends on
// whether the controller has answered before.
void AlarmController::SayAnswering(Status status) {
    if (status == Status::Connected) {
        m_silentCycles = 0;
        m_answeredOnce = true;
        m_faults.Works(kAlarmDevice, "alarm controller on " + PortName() + " answers again; alarm inputs are watched");
        return;
    }
    // A closed port is reported where opening fails or the line is lost, so it does not count as
    // silence of the controller.
    if (status != Status::NoController) {
        m_silentCycles = 0;
        return;
    }
    // Before its first answer the controller is given a few cycles; after one, the watchdog
    // has waited already.
    if (++m_silentCycles >= kSilentCycles || m_answeredOnce)
        m_faults.Fault(kAlarmDevice, "alarm controller on " + PortName() +
                                         " does not answer; alarm inputs are not watched");
}

void AlarmController::OnCommReceive(void* user, int) { static_cast<AlarmController*>(user)->ParseReply(); }

// The callback keeps a bare pointer to this object, so the object must stay at its address for as
// long as replies can arrive.
void AlarmController::RegisterReceive() { m_comm.SetNotifyCallback(&AlarmController::OnCommReceive, this); }

void AlarmController::SendQuery() {
    if (m_portOpen) m_comm.Write(m_protocol.QryIn.Code.data(), kAlarmFrameBytes);
}

void AlarmController::ParseReply() {
    uint8_t reply[kAlarmReplyMax + 1] = {};
    int count = m_comm.Read(reply, kAlarmReplyMax + 1);
    // A reply arrives over several milliseconds: collect until the line is quiet for 20 ms.
    int quietMs = 0;
    // Quiet time adds up in naps of 2 ms and restarts with new bytes, so ten empty looks in a row
    // end the reply. Reaching kAlarmReplyMax ends it as well, which keeps a chattering line from
    // holding the loop.
    while (count > 0 && count < kAlarmReplyMax && quietMs < 20) {
        if (m_comm.BytesWaiting() > 0) {
            count += m_comm.Read(reply + count, kAlarmReplyMax + 1 - count);
            quietMs = 0;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            quietMs += 2;
        }
    }
    std::array<int, kAlarmPoints> inputs{};
    bool valid = count > 0 && ParseAlarmReply(m_protocol.RpyIn, reply, count, inputs);
    // An unreadable reply is counted but does not refresh the watchdog, so noise on the line
    // cannot pass for a working controller.
    if (count > 0 && !valid) ++m_repliesSeen;
    if (!valid) return;
    for (int n = 0; n < kAlarmPoints; ++n) m_inputState[n] = inputs[n];
    int cameras = std::min(m_channelCount(), kAlarmCameras);
    for (int n = 0; n < kAlarmPoints; ++n) {
        // Requests follow the level, not the change: an input that stays active notifies its
        // cameras again with each valid reply.
        if (!inputs[n]) continue;
        for (int c = 0; c < cameras; ++c)
            if (m_alarmIn[c][n] && m_notify) m_notify(c, KVL_RECORD_ALARM);
    }
    m_answering = 1;
    // WatchdogTick takes one off per poll, so the third tick without a further valid reply (3, 2,
    // 1, 0) drops the connected state.
    m_watchdog = 3;
    ++m_repliesSeen;
}

void AlarmController::RequestCamera(int camera) {
    if (camera < 0 || camera >= kAlarmCameras) return;
    // The camera's flag must be set before the common one. PollCycle clears the common flag and
    // then scans the cameras; in the other order a request could slip in between and wait for the
    // next alarm.
    m_cameraAlarmPending[camera] = 1;
    m_alarmPending = 1;
}

void AlarmController::TriggerCameraOutputs() {
    std::lock_guard<std::mutex> guard(m_outputLock);
    int cameras = std::min(m_channelCount(), kAlarmCameras);
    int hold = m_holdTicks;
    for (int c = 0; c < cameras; ++c) {
        // Takes and clears the request in one step, so one arriving just afterwards is kept for
        // the next round.
        if (!m_cameraAlarmPending[c].exchange(0)) continue;
        for (int n = 0; n < kAlarmPoints; ++n) {
            if (!m_alarmOut[c][n]) continue;
            m_outputOn[n] = 1;
            // A new alarm on an output that is already on restarts its full hold time.
            m_outputCountdown[n] = hold;
        }
    }
}

void AlarmController::SendOutputs() {
    std::array<uint8_t, kAlarmFrameBytes> frame;
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        // The frame is built under the lock but written after its release, so a slow port does not
        // hold up other users of the output state.
        frame = BuildAlarmOutputFrame(m_protocol.SetOut, m_outputOn);
    }
    if (!m_comm.IsOpen()) return;
    // The same frame is written twice. It is built from the on/off state of the outputs, not from
    // a change to them.
    m_comm.Write(frame.data(), kAlarmFrameBytes);
    m_comm.Write(frame.data(), kAlarmFrameBytes);
}

// Counts down running outputs once per poll and switches off those that reach 0. With a hold of 5,
// the fifth tick ends the output, and the first of these falls in the poll that switched it on.
// While the port is closed the countdown stands still.
void AlarmController::TickOutputs() {
    if (!m_portOpen) return;
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        int hold = m_holdTicks;
        for (int n = 0; n < kAlarmPoints; ++n) {
            if (m_outputOn[n] && m_outputCountdown[n] > 0) --m_outputCountdown[n];
            // A hold of 0 means no time limit: the output stays on until ManualStop, or until a
            // later tick finds a hold other than 0.
            if (m_outputOn[n] && m_outputCountdown[n] == 0 && hold != 0) {
                m_outputOn[n] = 0;
                changed = true;
            }
        }
    }
    // SendOutputs locks m_outputLock itself, and a std::mutex cannot be taken twice by one thread,
    // so the call waits until the block above has released it.
    if (changed) SendOutputs();
}

// Selection 0 stops all outputs; otherwise it counts from 1, so 3 clears index 2. A number beyond
// the last point clears nothing, but the frame is still sent.
void AlarmController::ManualStop(int selection) {
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        for (int n = 0; n < kAlarmPoints; ++n)
            if (selection == 0 || selection == n + 1) m_outputOn[n] = 0;
    }
    SendOutputs();
}

void AlarmController::AllOff() { ManualStop(0); }

void AlarmController::WatchdogTick() {
    if (--m_watchdog <= 0) {
        m_answering = 0;
        m_watchdog = 3;
    }
}

AlarmController::Status AlarmController::CurrentStatus() const {
    // The port is tested first, because m_answering can still be 1 from before the line was lost.
    if (!m_portOpen) return Status::PortFailed;
    return m_answering ? Status::Connected : Status::NoController;
}

const char* AlarmController::StatusText(Status s) {
    switch (s) {
    case Status::Connected: return "Connect Alarm Controller OK";
    case Status::NoController: return "No Alarm Controller, make sure you Alarm Controller linked right";
    default: return "Com open faild, please change another com port";
    }
}

// One pass waits 400 + 250 + 250 = 900 in the unit of the given sleep function, and the output
// hold is counted in such passes.
void AlarmController::PollCycle(const std::function<void(int)>& sleep) {
    sleep(400);
    CheckLine();
    WatchdogTick();
    SendQuery();
    // Gives the reply time to arrive through the callback before the status is read.
    sleep(250);
    const Status status = CurrentStatus();
    if (statusSink) statusSink(status);
    SayAnswering(status);
    // Clearing the flag before the work means an alarm raised meanwhile sets it again and is
    // handled in the next pass.
    if (m_alarmPending.exchange(0)) {
        TriggerCameraOutputs();
        SendOutputs();
    }
    sleep(250);
    TickOutputs();
}

std::array<int, kAlarmPoints> AlarmController::Inputs() const {
    std::array<int, kAlarmPoints> r{};
    for (int n = 0; n < kAlarmPoints; ++n) r[n] = m_inputState[n];
    return r;
}

// Returns a copy made under the lock, so its values belong to one moment.
std::array<int, kAlarmPoints> AlarmController::Outputs() {
    std::lock_guard<std::mutex> guard(m_outputLock);
    return m_outputOn;
}

std::array<int, kAlarmPoints> AlarmController::Countdowns() {
    std::lock_guard<std::mutex> guard(m_outputLock);
    return m_outputCountdown;
}
