#pragma once

#include <array>

#include <wx/string.h>

struct UserEntry;

// Values the main window hands to the engine at start, worked out apart from the engine calls.
namespace engine_start {

// The network quality of the engine for the network page's Video_Quality 0..3.
int NetVideoQuality(int pageQuality);

// A network user as the engine's server takes it: 32-byte name and password fields, NUL-padded,
// each at most 31 bytes of UTF-8 cut at a character boundary, and the network right. A free
// slot or an empty password never gets a network right, so no one logs in remotely with an
// empty password.
struct NetUserFields {
    std::array<char, 32> name{};
    std::array<char, 32> password{};
    int right = 0;
};
NetUserFields MakeNetUser(const UserEntry& user);

// The text of a 32-byte field: UTF-8 cut to at most 31 bytes without splitting a character.
std::array<char, 32> FixedField(const wxString& text);

// PTZ commands a network viewer may send: the code slots 0..37. The rest hold no code or are
// preset commands that only the station's own preset menu sends.
bool IsRemotePtzCommand(int command);

// Writes the hand-over file of the playback program; false when it cannot be loaded or saved.
bool WritePlaybackSettings(const wxString& path, int channels, int videoStandard, int videoMode);

}  // namespace engine_start
