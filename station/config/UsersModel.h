#pragma once

#include <array>
#include <string>
#include <vector>

#include <wx/string.h>

#include "UserEntry.h"
#include "XmlSettingsFile.h"
#include "protect/Protect.h"

// One user as the engine's network server gets it.
struct NetUserEntry {
    std::string name, password;  // UTF-8
    int right = 0;
};

// The users page's table of eight slots ("config/User.xml"). Passwords are held in clear in
// memory and stored sealed for this machine; a clear value found in an old file is still read
// and is sealed at the next save. A sealed value that cannot be opened here gives the slot no
// usable password (it cannot log in) and is kept in the file as it was until a new password is set.
class UsersModel {
public:
    static constexpr int kSlots = 8;
    static constexpr const char* kPurpose = "user-password";
    enum class Result { Ok, Full, Repeated, NoSelection, NoCurrentPassword, WrongPassword, CannotDelete, CannotProtect };
    // What the logged-in user may edit while a name is selected: the administrator everything,
    // any other user only his own password, given the current one.
    enum class EditAccess { Everything, OwnPassword, Nothing };
    static EditAccess Access(const wxString& login, const wxString& selected);

    explicit UsersModel(plat::Protector protector);

    bool Load(const wxString& path);
    void LoadConfig();
    // Writes the table when something changed; false when a password could not be sealed (the
    // previous stored text of that slot is kept rather than writing it in clear).
    bool SaveConfig();
    void OnInitPage(const wxString& loginName);

    Result AddUser(const wxString& name, const wxString& password);
    Result DeleteUser(const wxString& name);
    // Whether current is the selected user's password, before a new one is asked for.
    Result CheckCurrentPassword(const wxString& name, const wxString& current) const;
    // Changes the password of a slot and writes that slot at once.
    Result ChangePassword(const wxString& name, const wxString& current, const wxString& next);
    void SetRight(int slot, int right, bool granted);
    void SetAutoLogon(bool enabled, const wxString& user);

    const std::array<UserEntry, kSlots>& Users() const { return m_users; }
    bool PasswordUsable(int slot) const { return m_usable.at(slot); }
    int FindSlot(const wxString& name) const;
    bool IsAdministrator(const wxString& login) const { return login == "admin"; }
    // The user to log in at start, or empty when automatic logon is off or names no user.
    wxString AutoLogonUser() const;
    bool AutoLogonEnabled() const { return m_autoLogon; }
    // The name stored for automatic logon, whether or not it names a user.
    const wxString& AutoLogonName() const { return m_autoLogonUser; }
    // Every slot for the network server; free slots and slots without a usable password get no right.
    std::vector<NetUserEntry> NetUsers() const;
    bool CheckLogin(const wxString& name, const wxString& password) const;
    bool Changed() const { return m_changed; }

private:
    bool WriteSlot(int slot, bool passwordOnly);

    plat::Protector m_protector;
    XmlSettingsFile m_file;
    std::array<UserEntry, kSlots> m_users{};
    std::array<bool, kSlots> m_usable{};
    std::array<wxString, kSlots> m_stored{};  // sealed text as read, kept for unusable slots
    bool m_autoLogon = false;
    wxString m_autoLogonUser;
    bool m_changed = false;
};
