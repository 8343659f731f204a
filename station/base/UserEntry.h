#pragma once

#include <array>

#include <wx/string.h>

// One of the station's eight user slots; the name "NO" marks a free slot.
struct UserEntry {
    static constexpr int kRights = 9;
    enum Right { Cam, Sys, Net, Log, Rec, Ptz, Min, Exit, Storage };
    wxString name = "NO";
    wxString password;
    std::array<bool, kRights> rights{};
    bool IsFree() const { return name == "NO"; }
};
