/*
 * Sends one PTZ command from the calling thread. The public methods check the camera and command
 * and gather the values, from the applied state or, for a test, from the caller; all of them end
 * in Send, which builds the frame from the protocol record, opens the COM port, writes and closes
 * it. Failures and recoveries go to m_faults under the port's name.
 */
#include "PtzSender.h"

#include "PtzSerialPort.h"

#include <chrono>
#include <thread>

// Each value is loaded once, so a send keeps the same numbers to its end even if the GUI thread
// applies others meanwhile.
PtzSendValues PtzSender::Copy(int camera) const {
    const CameraPtzState& s = m_state[camera];
    return {s.protocolIndex.load(), s.comIndex.load(), s.baudRate.load(), s.address.load(),
            s.sendTimes.load(), s.panSpeed.load(), s.tiltSpeed.load()};
}

bool PtzSender::Send(const PtzSendValues& v, int command, int value1, int value2, bool presetCommand) {
    const PtzProtocol* protocol = m_table.ByIndex(v.protocolIndex);
    if (!protocol || command < 0 || command >= kPtzCommandSlots) return false;
    if (presetCommand && protocol->SpeedDome == 0) return false;
    if (v.comIndex < 0) return false;
    // Held to one or two sends: 0 becomes 1 and 5 becomes 2.
    int times = v.sendTimes < 1 ? 1 : (v.sendTimes > 2 ? 2 : v.sendTimes);
    uint8_t frame[kPtzFrameBytes] = {};
    int length = protocol->BuildCommand(frame, command, v.address, value1, value2);
    const std::string com = "COM" + std::to_string(v.comIndex + 1);
    const std::string device = "PTZ port " + com;
    PtzSerialPort port;
    if (!port.Open(v.comIndex + 1, v.baudRate, protocol->Parity, protocol->DataBits, protocol->StopBits)) {
        m_faults.Fault(device, device + " cannot be opened: " + port.OpenFailure() +
                                   "; PTZ commands on it are not sent");
        return false;
    }
    bool whole = true;
    for (int i = 0; i < times && length > 0 && whole; ++i) {
        whole = port.Write(frame, length) == length;  // a stuck line: the command is dropped
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    port.Close();
    if (!whole) {
        m_faults.Fault(device, device + " takes no bytes (a stalled line); PTZ commands on it are dropped");
        return false;
    }
    m_faults.Works(device, device + " takes PTZ commands again");
    return true;
}

bool PtzSender::SendPtzCommand(int camera, int command) {
    if (camera < 0 || camera >= kPtzCameras || camera >= m_channelCount()) return false;
    PtzSendValues v = Copy(camera);
    // For plain commands the two value arguments are the speeds; preset commands pass the preset
    // number and a second value there.
    return Send(v, command, v.panSpeed, v.tiltSpeed, false);
}

bool PtzSender::SendPresetCommand(int camera, int command, int preset, int second) {
    if (camera < 0 || camera >= kPtzCameras || camera >= m_channelCount()) return false;
    if (command != Set && command != Delete && command != Call) return false;
    return Send(Copy(camera), command, preset, second, true);
}

bool PtzSender::TestPtzCommand(int command, const PtzSendValues& values) {
    return Send(values, command, values.panSpeed, values.tiltSpeed, false);
}

int PtzSender::BaudForSelection(int selection, int fallback) {
    static const int rates[] = {2400, 4800, 9600, 19200};
    return selection >= 0 && selection < 4 ? rates[selection] : fallback;
}

bool PtzSender::SendNetworkCommand(int channel, int command) {
    // Send accepts numbers up to kPtzCommandSlots, so this tighter limit is what keeps preset
    // commands out.
    if (command < 0 || command > QuitStop) return false;
    return SendPtzCommand(channel, command);
}
