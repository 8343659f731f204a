/*
 * Keeps the PTZ settings and presets of all cameras and links the files, the settings page, the
 * sender and the tour. Settings exist twice: m_cameras holds the edited values and m_state the
 * applied ones, which the sender and tour read. The setters change only the edited copy and mark
 * the camera; SaveConfig writes marked cameras to the file and applies them, while LoadConfig
 * alone applies nothing. Presets have no edited copy: a change goes straight to m_state and
 * m_memos and is saved at once.
 */
#include "PtzSettingsModel.h"

#include "SettingsValue.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPresets = 32;
const int kBaudRates[] = {2400, 4800, 9600, 19200};

wxString CameraSection(int camera) { return wxString::Format("Camera%d", camera + 1); }
wxString PresetKey(int number) { return wxString::Format("Psp%d", number); }

}  // namespace

// "1,0,15,0,gate,left" gives a preset in use, outside the tour, with stay time 15, linked input 0
// and memo "gate,left". Reading stops at the first field that is not a number, and the fields from
// there on take their defaults.
PresetEntry ParsePresetValue(const std::string& value) {
    PresetEntry e;
    int inUse = 0, inTour = 0, stay = 10, linked = -1;
    int got = std::sscanf(value.c_str(), "%d,%d,%d,%d", &inUse, &inTour, &stay, &linked);
    if (got < 1) inUse = 0;
    if (got < 2) inTour = 0;
    if (got < 3) stay = 10;
    if (got < 4) linked = -1;
    e.inUse = inUse != 0;
    e.inTour = inTour != 0;
    e.stayTime = stay;
    e.linkedInput = linked;
    // The memo follows the fourth comma; a value with fewer commas keeps what follows its last.
    size_t pos = std::string::npos, at = 0;
    int commas = 0;
    while (commas < 4 && (at = value.find(',', pos == std::string::npos ? 0 : pos + 1)) != std::string::npos) {
        pos = at;
        ++commas;
    }
    e.memo = pos == std::string::npos ? value : value.substr(pos + 1);
    return e;
}

std::string FormatPresetValue(const PresetEntry& e) {
    // The four numbers need at most 28 characters and the terminator. The memo is appended outside
    // the buffer, so its length does not matter here.
    char head[64];
    std::snprintf(head, sizeof head, "%d,%d,%d,%d,", e.inUse ? 1 : 0, e.inTour ? 1 : 0, e.stayTime, e.linkedInput);
    return head + e.memo;
}

// Members are built in the order of their declaration: m_channelCount, m_table and m_state must
// stay declared before m_sender and m_tour, which are given them here. The parameter channelCount
// is already moved from by then, so the later initializers use the member. The tour's callback
// holds this, which ties it to the model's address.
PtzSettingsModel::PtzSettingsModel(const wxString& configFolder, std::function<int()> channelCount,
                                   PtzProtocolTable::WarningSink warn)
    : m_channelCount(std::move(channelCount)),
      m_sender(m_table, m_state, m_channelCount),
      m_tour(m_table, m_state, m_channelCount,
             [this](int camera, int preset) { SendPresetCommand(camera, Call, preset, 0); }) {
    m_table.Load((configFolder + "/ptz").utf8_string(), warn);
    m_ptzFile.Load(configFolder + "/CamPtz.xml");
    m_presetFile.Load(configFolder + "/CamPsp.xml");
    for (auto& s : m_state) s.tour = 0;
    // Presets are read at once, so the display panel's preset menu lists them from the start.
    LoadPresets();
}

// Bounds the loops over cameras by the array size as well: a count of 30 gives 24, a negative one
// 0.
int PtzSettingsModel::ChannelCount() const { return std::clamp(m_channelCount(), 0, kPtzCameras); }

void PtzSettingsModel::LoadConfig() {
    m_current = 0;
    for (int c = 0; c < ChannelCount(); ++c) {
        CameraPtzSettings& s = m_cameras[c];
        wxString section = CameraSection(c), name;
        if (m_ptzFile.GetValue(section, "Protocol", name)) s.protocolName = name.utf8_string();
        // The file stores the protocol's name, as the index depends on which files the folder
        // holds and shifts when one is added. A name not in the table gives 0.
        s.protocolIndex = m_table.IndexOf(s.protocolName);
        s.comIndex = settings_value::Int(m_ptzFile, section, "Com_Port", s.comIndex);
        s.baudRate = settings_value::Int(m_ptzFile, section, "Baud_Rate", s.baudRate);
        s.address = settings_value::Int(m_ptzFile, section, "Address", s.address);
        s.sendTimes = settings_value::Int(m_ptzFile, section, "SendTimes", s.sendTimes);
        s.panSpeed = settings_value::Int(m_ptzFile, section, "PanSpeed", s.panSpeed);
        s.tiltSpeed = settings_value::Int(m_ptzFile, section, "TiltSpeed", s.tiltSpeed);
    }
}

// SaveConfig leaves the marks set; they are cleared here, when the page starts anew.
void PtzSettingsModel::OnInitPage() { m_changed.fill(false); }

void PtzSettingsModel::ShowCamera(int camera) {
    // Current() indexes without a check, so a number out of range must not get into m_current.
    if (camera >= 0 && camera < kPtzCameras) m_current = camera;
}

void PtzSettingsModel::SaveConfig() {
    for (int c = 0; c < ChannelCount(); ++c) {
        if (!m_changed[c]) continue;
        CameraPtzSettings& s = m_cameras[c];
        const PtzProtocol* p = m_table.ByIndex(s.protocolIndex);
        // The name is taken from the table again because SetProtocolIndex changes only the index.
        s.protocolName = p ? p->Name : "NONE";
        if (!p) s.protocolIndex = 0;
        wxString section = CameraSection(c);
        m_ptzFile.SetValue(section, "Protocol", wxString::FromUTF8(s.protocolName));
        m_ptzFile.SetValue(section, "Com_Port", wxString::Format("%d", s.comIndex));
        m_ptzFile.SetValue(section, "Baud_Rate", wxString::Format("%d", s.baudRate));
        m_ptzFile.SetValue(section, "Address", wxString::Format("%d", s.address));
        m_ptzFile.SetValue(section, "SendTimes", wxString::Format("%d", s.sendTimes));
        m_ptzFile.SetValue(section, "PanSpeed", wxString::Format("%d", s.panSpeed));
        m_ptzFile.SetValue(section, "TiltSpeed", wxString::Format("%d", s.tiltSpeed));
        // From here on the sender and the tour use the saved values.
        ApplyCamera(c);
    }
    m_ptzFile.Save();
}

void PtzSettingsModel::ApplyCamera(int camera) {
    if (camera < 0 || camera >= kPtzCameras) return;
    const CameraPtzSettings& s = m_cameras[camera];
    CameraPtzState& a = m_state[camera];
    // An index the table does not have is applied as 0, for which ByIndex gives nullptr and the
    // sender refuses to send.
    a.protocolIndex = m_table.ByIndex(s.protocolIndex) ? s.protocolIndex : 0;
    a.comIndex = s.comIndex;
    a.baudRate = s.baudRate;
    a.address = s.address;
    a.sendTimes = s.sendTimes;
    a.panSpeed = s.panSpeed;
    a.tiltSpeed = s.tiltSpeed;
}

void PtzSettingsModel::SetProtocolIndex(int index) {
    Current().protocolIndex = m_table.ByIndex(index) ? index : 0;
    MarkChanged();
}

void PtzSettingsModel::SetComIndex(int index) {
    if (index < 0) return;
    Current().comIndex = index;
    MarkChanged();
}

void PtzSettingsModel::SetBaudSelection(int selection) {
    if (selection < 0 || selection >= 4) return;
    Current().baudRate = kBaudRates[selection];
    MarkChanged();
}

void PtzSettingsModel::SetAddress(int address) {
    Current().address = address;
    MarkChanged();
}

void PtzSettingsModel::SetSendTimesSelection(int selection) {
    if (selection < 0) return;
    // Entry 0 means one send. PtzSender sends at most twice, whatever is stored here.
    Current().sendTimes = selection + 1;
    MarkChanged();
}

void PtzSettingsModel::SetPanSpeed(int speed) {
    Current().panSpeed = speed;
    MarkChanged();
}

void PtzSettingsModel::SetTiltSpeed(int speed) {
    Current().tiltSpeed = speed;
    MarkChanged();
}

int PtzSettingsModel::BaudSelection(int rate) {
    for (int i = 0; i < 4; ++i)
        if (kBaudRates[i] == rate) return i;
    return 0;
}

// Looks at the applied index, so a protocol chosen on the page counts only once it has been
// applied.
const PtzProtocol* PtzSettingsModel::AppliedProtocol(int camera) const {
    if (camera < 0 || camera >= kPtzCameras) return nullptr;
    return m_table.ByIndex(m_state[camera].protocolIndex);
}

bool PtzSettingsModel::IsSpeedDome(int camera) const {
    const PtzProtocol* p = AppliedProtocol(camera);
    return p && p->SpeedDome != 0;
}

void PtzSettingsModel::LoadPresets() {
    for (int c = 0; c < ChannelCount(); ++c) {
        for (int n = 1; n <= kPresets; ++n) {
            wxString v;
            // A fresh entry for each number: a preset missing from the document becomes unused,
            // with stay time 10 and an empty memo, even if it was set before.
            PresetEntry e;
            if (m_presetFile.GetValue(CameraSection(c), PresetKey(n), v)) e = ParsePresetValue(v.utf8_string());
            PresetPoint& p = m_state[c].presets[n];
            p.inUse = e.inUse;
            p.inTour = e.inTour;
            p.stayTime = e.stayTime;
            p.linkedInput = e.linkedInput;
            m_memos[c][n] = e.memo;
        }
    }
}

PresetEntry PtzSettingsModel::Preset(int camera, int number) const {
    PresetEntry e;
    if (camera < 0 || camera >= kPtzCameras || number < 1 || number > kPresets) return e;
    const PresetPoint& p = m_state[camera].presets[number];
    e.inUse = p.inUse != 0;
    e.inTour = p.inTour != 0;
    e.stayTime = p.stayTime;
    e.linkedInput = p.linkedInput;
    e.memo = m_memos[camera][number];
    return e;
}

// Formats what Preset reads back from m_state and m_memos, so callers must update both before
// calling.
void PtzSettingsModel::WritePreset(int camera, int number) {
    m_presetFile.SetValue(CameraSection(camera), PresetKey(number),
                          wxString::FromUTF8(FormatPresetValue(Preset(camera, number))));
    m_presetFile.Save();
}

PtzSettingsModel::StoreResult PtzSettingsModel::StorePreset(int camera, int number, const std::string& memo,
                                                            bool inTour, int stayTime) {
    if (!ValidCamera(camera) || number < 1 || number > kPresets) return StoreResult::OutOfRange;
    PresetPoint& p = m_state[camera].presets[number];
    // A number in use is not overwritten; ModifyPreset is the way to change it.
    if (p.inUse) return StoreResult::Exists;
    p.inTour = inTour ? 1 : 0;
    p.stayTime = stayTime;
    p.linkedInput = 0;
    m_memos[camera][number] = memo;
    // Set last: the tour thread tests inUse before the other values, so it does not pick up a new
    // preset that is half filled.
    p.inUse = 1;
    WritePreset(camera, number);
    // The dome stores its present position under the number.
    SendPresetCommand(camera, Set, number, 0);
    return StoreResult::Stored;
}

// Changes the record only. No Set command goes out, so the position stored in the dome stays, and
// unlike StorePreset it accepts a number already in use.
bool PtzSettingsModel::ModifyPreset(int camera, int number, const std::string& memo, bool inTour, int stayTime) {
    if (!ValidCamera(camera) || number < 1 || number > kPresets) return false;
    PresetPoint& p = m_state[camera].presets[number];
    p.inTour = inTour ? 1 : 0;
    p.stayTime = stayTime;
    p.linkedInput = 0;
    m_memos[camera][number] = memo;
    p.inUse = 1;
    WritePreset(camera, number);
    return true;
}

bool PtzSettingsModel::DeletePreset(int camera, int number) {
    if (!ValidCamera(camera) || number < 1 || number > kPresets) return false;
    SendPresetCommand(camera, Delete, number, 0);
    // Only the in-use mark is cleared. Memo, stay time and tour mark stay and are written with it,
    // for example "0,1,15,0,gate".
    m_state[camera].presets[number].inUse = 0;
    WritePreset(camera, number);
    return true;
}

bool PtzSettingsModel::CallMenuPreset(int camera) {
    const PtzProtocol* p = AppliedProtocol(camera);
    return p && p->menuPreset > 0 && SendPresetCommand(camera, Call, p->menuPreset, 0);
}

void PtzSettingsModel::SetTour(int camera, bool on) {
    if (camera >= 0 && camera < kPtzCameras) m_state[camera].tour = on ? 1 : 0;
}

bool PtzSettingsModel::TourOn(int camera) const {
    return camera >= 0 && camera < kPtzCameras && m_state[camera].tour != 0;
}

std::array<int, kPtzCameras> PtzSettingsModel::SavedComPorts() const {
    std::array<int, kPtzCameras> ports;
    ports.fill(-1);
    for (int c = 0; c < ChannelCount(); ++c) {
        // Read from the settings document, not from the edited values. The fallback -2 turns into
        // -1 below, the same value that channels beyond the count keep; a stored 0 becomes port 1.
        int com = settings_value::Int(m_ptzFile, CameraSection(c), "Com_Port", -2);
        ports[c] = com + 1;
    }
    return ports;
}
