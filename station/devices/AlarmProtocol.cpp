/*
 * Reads an alarm controller's frame layouts from XML, then uses them to turn output states into a
 * frame to send and a received reply into input states. Loading, building and parsing share
 * AlarmFrameLayout, whose positions count bytes from 1, so byte n sits at index n - 1. Nothing is
 * kept between calls: the caller holds the record.
 */
#include "AlarmProtocol.h"

#include "XmlSettingsFile.h"

#include <cstdio>

namespace {

void ReadFrame(const XmlSettingsFile& file, const char* section, AlarmFrameLayout& frame) {
    auto byteKey = [&](const char* key, uint8_t& field) {
        wxString value;
        int v = 0;
        // A key that is not found or is not a number leaves the field as it was; a number above
        // 255 keeps only its low 8 bits.
        if (file.GetValue(section, key, value) && std::sscanf(value.utf8_string().c_str(), "%d", &v) == 1)
            field = static_cast<uint8_t>(v);
    };
    byteKey("HostAddr", frame.HostAddr);
    byteKey("HostAddrNum", frame.HostAddrNum);
    byteKey("Addr", frame.Addr);
    byteKey("AddrNum", frame.AddrNum);
    byteKey("Parity", frame.Parity);
    byteKey("Cmd", frame.Cmd);
    wxString code;
    if (!file.GetValue(section, "Code", code)) return;
    unsigned b[kAlarmFrameBytes] = {};
    int got = std::sscanf(code.utf8_string().c_str(), "%02x, %02x, %02x, %02x, %02x, %02x, %02x, %02x",
                          &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    // got counts the bytes read before the first mismatch and is -1 for empty text, so "1a, 2b"
    // sets two bytes and leaves the other six alone.
    for (int i = 0; i < got && i < kAlarmFrameBytes; ++i) frame.Code[i] = static_cast<uint8_t>(b[i]);
}

}  // namespace

bool LoadAlarmProtocol(const std::string& folder, const std::string& name, AlarmProtocol& p) {
    p = AlarmProtocol{};
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return false;
    XmlSettingsFile file;
    if (!file.Load(wxString::FromUTF8(folder + "/" + name + ".xml"))) return false;
    ReadFrame(file, "QryIn", p.QryIn);
    ReadFrame(file, "RpyIn", p.RpyIn);
    ReadFrame(file, "SetOut", p.SetOut);
    wxString value;
    int v = 0;
    if (file.GetValue("Normal", "HostAddrFrom", value) && std::sscanf(value.utf8_string().c_str(), "%d", &v) == 1)
        p.HostAddrFrom = static_cast<uint8_t>(v);
    if (file.GetValue("Normal", "Baudrate", value) && std::sscanf(value.utf8_string().c_str(), "%d", &v) == 1)
        p.Baudrate = v;
    if (file.GetValue("Normal", "Total", value)) p.Total = value.utf8_string();
    return true;
}

std::array<uint8_t, kAlarmFrameBytes> BuildAlarmOutputFrame(const AlarmFrameLayout& setOut,
                                                             const std::array<int, kAlarmPoints>& outputs) {
    std::array<uint8_t, kAlarmFrameBytes> f = setOut.Code;
    auto orBits = [&](int pos, int firstOutput) {
        if (pos < 1 || pos > kAlarmFrameBytes) return;
        // ORed in, so bits already set in the template stay set. With Addr 4, output 10 has index
        // 9 and sets bit 1 (0x02) of byte 5.
        for (int n = 0; n < 8; ++n)
            if (outputs[firstOutput + n]) f[pos - 1] |= static_cast<uint8_t>(1u << n);
    };
    orBits(setOut.Addr, 0);
    orBits(setOut.Addr + 1, 8);
    // Summed after the output bits are in, because the sum covers them; it wraps at 256 and
    // replaces the template's byte.
    int parity = setOut.Parity;
    if (parity >= 1 && parity <= kAlarmFrameBytes) {
        uint8_t sum = 0;
        for (int i = 1; i < parity; ++i) sum = static_cast<uint8_t>(sum + f[i - 1]);
        f[parity - 1] = sum;
    }
    return f;
}

bool ParseAlarmReply(const AlarmFrameLayout& rpyIn, const uint8_t* reply, int count,
                     std::array<int, kAlarmPoints>& inputs) {
    int cmd = rpyIn.Cmd, addr = rpyIn.Addr;
    if (!reply || cmd < 1 || cmd > kAlarmFrameBytes || cmd > count) return false;
    if (reply[cmd - 1] != rpyIn.Code[cmd - 1]) return false;
    if (addr < 1 || addr + 1 > count || addr + 1 > kAlarmReplyMax) return false;
    // Bit 0 is the lowest input: 0x05 in byte Addr turns on inputs 1 and 3. A refused reply
    // returns before this and leaves inputs untouched.
    for (int n = 0; n < 8; ++n) {
        inputs[n] = (reply[addr - 1] >> n) & 1;
        inputs[8 + n] = (reply[addr] >> n) & 1;
    }
    return true;
}
