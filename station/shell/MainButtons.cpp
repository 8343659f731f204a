/*
 * Holds the main window's rules on buttons, user rights and screen layouts, apart from the window
 * itself. RightsEffect starts with everything allowed and takes away what a missing right covers.
 */
#include "MainButtons.h"

#include "DisplayGrid.h"

wxString MainButtonResourceName(MainButton button)
{
    // The order must follow MainButton, whose value is the index. The null entry belongs to
    // LayoutMenu, which returns before the table is read.
    static const char* const kNames[kMainButtonCount] = {
        "EXIT", "MIN", "CAMCFG", "SYSCFG", "NETCFG", "LOG", "PLAYBACK", "LOCK",
        "WHOLESCREEN", "LOOP", "SNAP", "PTZ", "ALARM", "CLOSEALL", "OPENALL", nullptr};
    if (button == MainButton::LayoutMenu)
        return "ID_BITMAPBUTTON_X";
    return wxString("ID_BITMAPBUTTON_MAINDLG_") + kNames[static_cast<int>(button)];
}

UserRightsEffect RightsEffect(const UserEntry& user)
{
    UserRightsEffect e;
    auto has = [&user](UserEntry::Right right) { return user.rights[right]; };
    auto disable = [&e](MainButton button) { e.disabled[static_cast<int>(button)] = true; };

    if (!has(UserEntry::Exit))
        disable(MainButton::Exit);
    if (!has(UserEntry::Min))
        disable(MainButton::Min);
    if (!has(UserEntry::Rec))
        disable(MainButton::Playback);
    if (!has(UserEntry::Log))
        disable(MainButton::Log);
    if (!has(UserEntry::Ptz)) {
        disable(MainButton::Ptz);
        e.ptzPadEnabled = false;
    }
    // The page needs two rights, the button and pad only one: a user with Ptz but not Cam can
    // steer cameras but not open the PTZ page.
    e.pages.ptz = has(UserEntry::Ptz) && has(UserEntry::Cam);
    e.pages.network = has(UserEntry::Net);
    if (!has(UserEntry::Net))
        disable(MainButton::NetCfg);
    e.pages.storage = has(UserEntry::Storage);
    e.pages.system = has(UserEntry::Sys);
    if (!has(UserEntry::Sys))
        disable(MainButton::SysCfg);
    const bool cam = has(UserEntry::Cam);
    e.cameraBarEnabled = cam;
    e.pages.cameraVideo = cam;
    e.pages.motion = cam;
    e.pages.record = cam;
    if (!cam) {
        disable(MainButton::CamCfg);
        disable(MainButton::OpenAll);
        disable(MainButton::CloseAll);
    }
    return e;
}

bool LayoutIndexAllowed(int index, int channelCount)
{
    // With 16 channels the side is 4, so indexes 0 to 3 pass and 4, the 25-cell layout, does not.
    return index >= 0 && index < display_grid::GridSide(channelCount);
}

std::vector<int> LayoutMenuIndexes(int channelCount)
{
    // Index i stands for (i + 1) squared cells: 16 channels give 0, 1, 2, 3, and a 17th adds 4.
    std::vector<int> indexes{0, 1};
    if (channelCount > 4)
        indexes.push_back(2);
    if (channelCount > 8)
        indexes.push_back(3);
    if (channelCount > 16)
        indexes.push_back(4);
    return indexes;
}
