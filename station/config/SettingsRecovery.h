#pragma once

#include <vector>

#include <wx/string.h>

#include "protect/Protect.h"

// What start-up did about a settings file it could not use as it was.
struct SettingsRepair {
    enum class Action {
        RestoredFromUnfinishedSave,  // the copy a save left when it could not finish replaced it
        RestoredFromBackup,   // the last good copy, kept by the last successful save, replaced it
        DefaultsUsed,         // the shipped copy replaced it
        StartRefused,         // nothing usable: the station does not start
        ValueReplaced,        // one value was unusable; the shipped value replaced it
        PasswordsUnreadable,  // sealed passwords that this machine's key cannot open
        NotSealed,            // clear-text passwords that could not be sealed
    };
    wxString file;  // as the operator knows it, e.g. "config/CamRec.xml"
    Action action = Action::DefaultsUsed;
    wxString text;  // the message box's text and the event-log row's value
};

// Checks the station's settings files before anything loads them. A file that is missing or not
// well-formed is set aside as "<file>.damaged" (never overwritten) and replaced by the newest
// usable copy the settings helper keeps (the copy of a save that did not finish, then the last
// good copy of the last successful save), else by the shipped copy; a listening port that is
// not a number gets the shipped value; a users file whose administrator password cannot be
// opened (the machine key was lost) counts as damaged. Passwords found in clear text are sealed,
// and the files holding secrets are made readable by their owner only.
class SettingsRecovery {
public:
    static constexpr const char* kUserPurpose = "user-password";
    static constexpr const char* kMailPurpose = "mail-password";

    // configFolder holds the station's settings; defaultsFolder the shipped copies.
    SettingsRecovery(wxString configFolder, wxString defaultsFolder, plat::Protector protector);

    // False when a file could not be made usable: the station must not start.
    bool CheckAll();
    const std::vector<SettingsRepair>& Repairs() const { return m_repairs; }

    // The settings files the station reads at start, relative to the config folder.
    static const std::vector<wxString>& StationFiles();
    // Well-formed XML with a root element: what XmlSettingsFile can work with.
    static bool IsUsable(const wxString& path);

private:
    bool CheckFile(const wxString& name, const wxString& reason = wxString());
    // A copy that can stand in for the file: usable, and for the users file one whose
    // administrator can still log in.
    bool CanReplace(const wxString& name, const wxString& copy) const;
    void CheckPorts();
    void CheckUserPasswords();
    void SealClearPasswords(const wxString& name, const wxString& section, const wxString& key,
                            const char* purpose, bool allSlots);
    wxString Path(const wxString& name) const;
    wxString Shown(const wxString& name) const { return "config/" + name; }
    void Add(const wxString& name, SettingsRepair::Action action, const wxString& text);

    wxString m_folder;
    wxString m_defaults;
    plat::Protector m_protector;
    std::vector<SettingsRepair> m_repairs;
};

// The repairs of this start-up, for the event log once it is open.
std::vector<SettingsRepair>& StartupSettingsRepairs();
