/*
 * Fills a fixed-size table of PTZ protocol records from the XML files of one folder and looks them
 * up by index or name. Load collects and sorts the matching file names, then has
 * LoadPtzProtocolFile fill one slot for each. That function gets its values through Reader, which
 * changes a field only when its key is present and readable, so a record must hold its defaults
 * beforehand. CodeLen has to be read before the command codes, because it decides where each byte
 * stands in their text.
 */
#include "PtzProtocolTable.h"

#include "XmlSettingsFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// The order is part of the data layout: name k fills command slot 2k with its press code and 2k +
// 1 with its stop code. Down, at place 6, takes slots 12 and 13; moving a name would put its codes
// under another command.
const char* const kKeyNames[] = {"LeftUp", "Up", "RightUp", "Left", "Right", "LeftDown", "Down",
                                 "RightDown", "ZoomIn", "LensIn", "FocusIn", "ZoomOut", "LensOut",
                                 "FocusOut", "Auto", "Wiper", "Lamp", "Enter", "Quit"};

class Reader {
public:
    explicit Reader(const XmlSettingsFile& file) : m_file(file) {}

    // A fresh text per key: a missing key never reuses the one before it.
    bool Text(const char* section, const char* key, std::string& out) const {
        wxString value;
        if (!m_file.GetValue(section, key, value)) return false;
        out = value.utf8_string();
        return true;
    }
    bool Int(const char* section, const char* key, int& field) const {
        std::string t;
        int v = 0;
        // sscanf takes a leading number and ignores what follows, so "12abc" gives 12. The field
        // is written only after a successful read and keeps its default otherwise.
        if (!Text(section, key, t) || std::sscanf(t.c_str(), "%d", &v) != 1) return false;
        field = v;
        return true;
    }
    template <size_t N>
    void Ints(const char* section, const char* key, const char* format, std::array<int, N>& fields) const {
        std::string t;
        if (!Text(section, key, t)) return;
        // Starting from the present values lets a short list change only its first entries: "5"
        // read into three fields replaces the first and keeps the other two.
        int v[4] = {fields[0], N > 1 ? fields[1] : 0, N > 2 ? fields[2] : 0, N > 3 ? fields[3] : 0};
        std::sscanf(t.c_str(), format, &v[0], &v[1], &v[2], &v[3]);
        for (size_t i = 0; i < N; ++i) fields[i] = v[i];
    }

private:
    const XmlSettingsFile& m_file;
};

// Two hexadecimal characters at offset; 0 when missing or not hexadecimal.
uint8_t HexPair(const std::string& text, size_t at) {
    if (at + 2 > text.size()) return 0;
    unsigned v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        char c = text[i];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= c - '0';
        else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
        else return 0;
    }
    return static_cast<uint8_t>(v);
}

// The text holds len pairs with one character between them, then the stop pairs from 3 * len + 2.
// With len 7 the press pairs start at 0, 3 and so on to 18, the stop pairs at 23. A missing key
// leaves both buffers as they were; a text that ends early gives zero bytes.
void ReadCode(const Reader& r, const char* key, int len, uint8_t* press, uint8_t* stop) {
    std::string t;
    if (len < 1 || !r.Text("Codes", key, t)) return;
    for (int i = 0; i < len; ++i) {
        press[i] = HexPair(t, 3 * i);
        if (stop) stop[i] = HexPair(t, 3 * len + 2 + 3 * i);
    }
}

}  // namespace

bool LoadPtzProtocolFile(const std::string& path, PtzProtocol& p) {
    XmlSettingsFile file;
    if (!file.Load(wxString::FromUTF8(path))) return false;
    Reader r(file);
    r.Text("Basic", "Name", p.Name);
    r.Int("Basic", "SpeedDome", p.SpeedDome);
    r.Int("Basic", "BaudRate", p.BaudRate);
    r.Int("Basic", "Parity", p.Parity);
    r.Int("Basic", "DataBits", p.DataBits);
    r.Int("Basic", "StopBits", p.StopBits);
    r.Int("Basic", "CodeLen", p.CodeLen);
    // Code slots hold 32 bytes: a longer frame cannot be described, so such a file sends nothing.
    if (p.CodeLen < 0 || p.CodeLen > kPtzCodeBytes) p.CodeLen = 0;
    r.Int("Speed", "Default", p.defaultSpeed);
    std::array<int, 3> f{p.pan.position, p.pan.firstBit, p.pan.endBit};
    r.Ints("Speed", "Pan", "%d,%d,%d", f);
    p.pan = {f[0], f[1], f[2]};
    f = {p.tilt.position, p.tilt.firstBit, p.tilt.endBit};
    r.Ints("Speed", "Tilt", "%d,%d,%d", f);
    p.tilt = {f[0], f[1], f[2]};
    r.Int("Address", "Method", p.addressMethod);
    for (int i = 0; i < 4; ++i) {
        std::string key = "Pos" + std::to_string(i + 1);
        r.Ints("Address", key.c_str(), "%d,%d", p.addressPos[i]);
    }
    for (int i = 0; i < 4; ++i) {
        std::string key = "Step" + std::to_string(i + 1);
        auto& s = p.checksum[i];
        std::array<int, 4> v{s.method, s.target, s.first, s.last};
        r.Ints("Parity", key.c_str(), "%d,%d,%d,%d", v);
        s = {v[0], v[1], v[2], v[3]};
    }
    for (int k = 0; k < 19; ++k)
        ReadCode(r, kKeyNames[k], p.CodeLen, p.codes[2 * k].data(), p.codes[2 * k + 1].data());
    if (p.SpeedDome != 0) {
        ReadCode(r, "Set", p.CodeLen, p.codes[Set].data(), nullptr);
        ReadCode(r, "Delete", p.CodeLen, p.codes[Delete].data(), nullptr);
        ReadCode(r, "Call", p.CodeLen, p.codes[Call].data(), nullptr);
        r.Int("PresetPos", "SetPos", p.setPos);
        r.Int("PresetPos", "DeletePos", p.deletePos);
        r.Int("PresetPos", "CallPos", p.callPos);
        r.Int("PresetPos", "SpecPspCount", p.specialCount);
        p.specialCount = std::clamp(p.specialCount, 0, kPtzMaxSpecialPresets);
        for (int i = 0; i < p.specialCount; ++i) {
            std::string key = "SpecPsp" + std::to_string(i + 1), t;
            if (!r.Text("PresetPos", key.c_str(), t)) continue;
            int number = -1;
            if (std::sscanf(t.c_str(), "%d", &number) == 1) p.special[i].number = number;
            size_t comma = t.rfind(',');
            // "95,Menu" gives number 95 and name "Menu". The cut is at the last comma, and a space
            // after it stays in the name.
            p.special[i].name = comma == std::string::npos ? t : t.substr(comma + 1);
        }
        // The dome's menu preset: its own key, else the special preset named "Menu".
        if (!r.Int("PresetPos", "MenuPsp", p.menuPreset)) {
            for (int i = 0; i < p.specialCount; ++i)
                if (p.special[i].name == "Menu") {
                    p.menuPreset = p.special[i].number;
                    break;
                }
        }
    }
    return true;
}

void PtzProtocolTable::Load(const std::string& folder, const WarningSink& warn) {
    m_count = 0;
    // Reading a file overwrites only what that file contains, so without this reset a second Load
    // would mix in values of the earlier protocols.
    m_protocols.fill(PtzProtocol{});
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (warn) warn("no ptz directory!");
        return;
    }
    std::vector<std::string> names;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        // Eight characters are "Ptz_" plus ".xml": the length test comes first so that size() - 4
        // cannot wrap around and the two parts cannot overlap.
        if (name.size() < 8 || name.rfind("Ptz_", 0) != 0 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
        std::error_code e2;
        if (entry.is_regular_file(e2)) names.push_back(name);
    }
    // The order is by character, not by number: "Ptz_10.xml" comes before "Ptz_2.xml".
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (m_count >= kPtzMaxProtocols) break;
        LoadPtzProtocolFile(folder + "/" + name, m_protocols[m_count]);
        ++m_count;
    }
}

const PtzProtocol* PtzProtocolTable::ByIndex(int index) const {
    return index >= 1 && index <= m_count ? &m_protocols[index - 1] : nullptr;
}

int PtzProtocolTable::IndexOf(const std::string& name) const {
    for (int i = 0; i < m_count; ++i)
        if (m_protocols[i].Name == name) return i + 1;
    return 0;
}
