/*
 * Turns station settings into the plain values that the engine and the playback program take. No
 * function keeps state, and MakeNetUser alone builds on another, passing the name and password
 * through FixedField. Numbers out of range and texts too long are mapped or cut rather than
 * refused.
 */
#include "EngineStartValues.h"

#include <algorithm>
#include <cstring>

#include "UserEntry.h"
#include "XmlSettingsFile.h"

namespace engine_start {

int NetVideoQuality(int pageQuality)
{
    // Page values 0, 1 and 2 become 1, 2 and 3, and 3 becomes 0; a value outside 0..3 gives 1, as
    // page value 0 does.
    static const int kEngineQuality[4] = {1, 2, 3, 0};
    return (pageQuality >= 0 && pageQuality < 4) ? kEngineQuality[pageQuality] : kEngineQuality[0];
}

std::array<char, 32> FixedField(const wxString& text)
{
    std::array<char, 32> field{};
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The cap of 31 keeps the last zero byte as terminator. With 30 ASCII letters and one two-byte
    // character, byte 31 is a continuation byte, so the length drops to 30.
    std::size_t length = std::min<std::size_t>(utf8.length(), field.size() - 1);
    // Back off continuation bytes, so no character is cut in half.
    if (length < utf8.length())
        while (length > 0 && (static_cast<unsigned char>(utf8.data()[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(field.data(), utf8.data(), length);
    return field;
}

NetUserFields MakeNetUser(const UserEntry& user)
{
    NetUserFields fields;
    fields.name = FixedField(user.name);
    fields.password = FixedField(user.password);
    const bool usable = !user.IsFree() && !user.password.empty();
    fields.right = usable && user.rights[UserEntry::Net] ? 1 : 0;
    return fields;
}

bool IsRemotePtzCommand(int command)
{
    return command >= 0 && command <= 37;
}

bool WritePlaybackSettings(const wxString& path, int channels, int videoStandard, int videoMode)
{
    XmlSettingsFile file;
    file.Load(path);
    const bool set = file.SetValue("Channels", "Num", wxString::Format("%d", channels)) &&
                     file.SetValue("Norm", "Type", wxString::Format("%d", videoStandard)) &&
                     file.SetValue("Mode", "Type", wxString::Format("%d", videoMode));
    return set && file.Save();
}

}  // namespace engine_start
