/*
 * Builds a PTZ frame by copying the command's code slot and patching it: address first, then speed
 * bits or preset numbers, then checksums, which come last because they cover the patched bytes.
 * Positions count from 1, and those outside the clamped code length are skipped.
 */
#include "PtzProtocol.h"

namespace {

// Bits first..end-1 of one byte; bits outside 0..7 are dropped.
uint8_t FieldMask(const PtzSpeedField& f) {
    unsigned mask = 0;
    for (int bit = f.firstBit < 0 ? 0 : f.firstBit; bit < f.endBit && bit < 8; ++bit) mask |= 1u << bit;
    return static_cast<uint8_t>(mask);
}

}  // namespace

int PtzProtocol::BuildCommand(uint8_t* frame, int command, int address, int value1, int value2) const {
    if (!frame || command < 0 || command >= kPtzCommandSlots) return 0;
    const int len = CodeLen < 0 ? 0 : (CodeLen > kPtzCodeBytes ? kPtzCodeBytes : CodeLen);
    auto inFrame = [len](int pos) { return pos >= 1 && pos <= len; };
    auto put = [&](int pos, int value) {
        if (inFrame(pos)) frame[pos - 1] = static_cast<uint8_t>(value & 0xFF);
    };

    for (int i = 0; i < len; ++i) frame[i] = codes[command][i];
    put(addressPos[0][0], address);

    auto applySpeed = [&](const PtzSpeedField& f, int speed) {
        if (f.position <= 0 || !inFrame(f.position)) return;
        uint8_t mask = FieldMask(f);
        uint8_t& b = frame[f.position - 1];
        // Replaces only the field's bits: with bits 0 to 5 the mask is 0x3F, so byte 0xC0 and
        // speed 0x25 give 0xE5.
        b = static_cast<uint8_t>((b & ~mask) | (speed & mask));
    };
    // Diagonal moves, zoom and the other keys take the default branch and keep their slot's bytes,
    // apart from address and checksum.
    switch (command) {
    case Up: case UpStop: case Down: case DownStop: applySpeed(tilt, value2); break;
    case Left: case LeftStop: case Right: case RightStop: applySpeed(pan, value1); break;
    case Set: if (setPos != 255) put(setPos, value1); break;
    case Delete: if (deletePos != 255) put(deletePos, value1); break;
    case Call: if (callPos != 255) put(callPos, value1); break;
    case PresetPair:
        // A 255 in either position leaves both bytes as the slot has them.
        if (pairPos[0] != 255 && pairPos[1] != 255) {
            put(pairPos[0], value1);
            put(pairPos[1], value2);
        }
        break;
    default: break;
    }

    for (const auto& step : checksum) {
        if (!inFrame(step.target)) continue;
        uint8_t& t = frame[step.target - 1];
        // Cleared before summing, so a range that includes the target counts it as 0. Steps run in
        // order, and a later one sees the results of earlier ones.
        t = 0;
        if (step.method != 0 && step.method != 1) continue;
        uint8_t acc = 0;
        for (int p = step.first < 1 ? 1 : step.first; p <= step.last && p <= len; ++p)
            acc = step.method == 0 ? static_cast<uint8_t>(acc + frame[p - 1]) : static_cast<uint8_t>(acc ^ frame[p - 1]);
        t = acc;
    }
    return len;
}
