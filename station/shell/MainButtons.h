#pragma once

#include <array>
#include <vector>

#include <wx/string.h>

#include "UserEntry.h"

// The main window's buttons, in the order of its button group.
enum class MainButton {
    Exit,
    Min,
    CamCfg,
    SysCfg,
    NetCfg,
    Log,
    Playback,
    Lock,
    WholeScreen,
    Loop,
    Snap,
    Ptz,
    Alarm,
    CloseAll,
    OpenAll,
    LayoutMenu,
};
constexpr int kMainButtonCount = 16;

// The resource name of a button ("ID_BITMAPBUTTON_MAINDLG_EXIT", ..., "ID_BITMAPBUTTON_X").
wxString MainButtonResourceName(MainButton button);

using MainButtonFlags = std::array<bool, kMainButtonCount>;

// What a user's rights take away from the main window: the buttons to disable, whether the
// camera bar and the PTZ pad may be used, and which pages of the configuration dialog open.
struct UserRightsEffect {
    MainButtonFlags disabled{};  // indexed by MainButton
    bool cameraBarEnabled = true;
    bool ptzPadEnabled = true;
    struct Pages {
        bool cameraVideo = true;
        bool motion = true;
        bool ptz = true;
        bool record = true;
        bool storage = true;
        bool system = true;
        bool network = true;
    } pages;

    bool Disabled(MainButton button) const { return disabled[static_cast<int>(button)]; }
};

// The effect of one user's nine rights. Rights only ever disable; a login enables the whole bar
// first, then applies these.
UserRightsEffect RightsEffect(const UserEntry& user);

// The slot whose name is exactly `name` (free slots never match), or -1.
template <typename Users>
int FindUserSlot(const Users& users, const wxString& name)
{
    for (int slot = 0; slot < static_cast<int>(users.size()); ++slot)
        if (!users[slot].IsFree() && users[slot].name == name)
            return slot;
    return -1;
}

// Screen-layout choices (index 0..4 for 1, 4, 9, 16, 25 cells): an index is allowed when it is
// below the side n of the smallest grid holding every channel.
bool LayoutIndexAllowed(int index, int channelCount);

// The layout menu's entries for a channel count: 1 and 4 cells always, 9 above 4 channels,
// 16 above 8 and (after a separator) 25 above 16.
std::vector<int> LayoutMenuIndexes(int channelCount);
