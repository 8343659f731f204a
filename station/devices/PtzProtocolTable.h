#pragma once

#include "PtzProtocol.h"

#include <array>
#include <functional>
#include <string>

// Reads one protocol definition file; false when it does not load (the record keeps its
// defaults then, and still takes its place in the table).
bool LoadPtzProtocolFile(const std::string& path, PtzProtocol& protocol);

// The station's protocol table: up to 32 "Ptz_*.xml" of one folder, in name order so that
// "the first 32" and "the first of two equal names" are the same on every run.
class PtzProtocolTable {
public:
    using WarningSink = std::function<void(const std::string&)>;

    void Load(const std::string& folder, const WarningSink& warn = {});
    int Count() const { return m_count; }
    // Index 1..Count() (0 is "NONE"): nullptr when out of range.
    const PtzProtocol* ByIndex(int index) const;
    // 1-based index of the first protocol named name, 0 when none.
    int IndexOf(const std::string& name) const;
    PtzProtocol& At(int zeroBased) { return m_protocols[zeroBased]; }

private:
    std::array<PtzProtocol, kPtzMaxProtocols> m_protocols{};
    int m_count = 0;
};
