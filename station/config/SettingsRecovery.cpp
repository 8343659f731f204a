/*
 * Brings the station's settings files into a loadable state at start and records in m_repairs what
 * was done to them. CheckAll first runs CheckFile over the whole list, and goes on to the checks
 * that look inside files only when they all came through. CheckUserPasswords can send the users
 * file back through CheckFile with a reason, so a well-formed file can also be set aside and
 * replaced. The later steps load their file from disk again, so they work on what an earlier step
 * saved or restored, and their order in CheckAll matters.
 */
#include "SettingsRecovery.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "DamagedFile.h"
#include "PageValues.h"
#include "XmlSettingsFile.h"

namespace {

// These two files hold passwords, so they get the sealing and owner-only steps in CheckAll on top
// of the checks for well-formed XML.
constexpr const char* kUsersFile = "User.xml";
constexpr const char* kNetworkFile = "NetBase.xml";
// Sections are numbered from 1, so the loops over users run from User1 to User8.
constexpr int kUserSlots = 8;

std::filesystem::path Native(const wxString& path) { return std::filesystem::path(path.utf8_string()); }

bool CopyOver(const wxString& from, const wxString& to)
{
    // The overload with an error code reports a failed copy as false instead of throwing, which
    // lets CheckFile go on to its next candidate.
    std::error_code error;
    std::filesystem::copy_file(Native(from), Native(to), std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

wxString FileName(const std::filesystem::path& path) { return wxString::FromUTF8(path.filename().string()); }

// When a copy was written, as the operator reads it in a message.
wxString WrittenAt(const wxString& path)
{
    // The modification time is -1 when the file cannot be examined, so the message then shows "?"
    // instead of a date.
    const time_t when = wxFileModificationTime(path);
    return when > 0 ? wxDateTime(when).Format("%Y-%m-%d %H:%M:%S") : wxString("?");
}

// The users of a users file whose sealed passwords this machine's key cannot open, and whether
// the administrator is one of them.
struct UnreadablePasswords {
    wxString names;
    bool administrator = false;
};

// Goes through the user slots and tries to open the sealed passwords with the given protector. The
// result of Load is not looked at, so callers make sure beforehand that the file is usable. With
// admin and one other user unreadable, names holds both, separated by a comma, and administrator
// is true.
UnreadablePasswords FindUnreadablePasswords(const wxString& path, const plat::Protector& protector,
                                            const char* purpose)
{
    XmlSettingsFile file;
    file.Load(path);
    UnreadablePasswords found;
    for (int n = 1; n <= kUserSlots; ++n) {
        const wxString section = wxString::Format("User%d", n);
        wxString name, stored;
        // A slot without a name, named "NO" or without a password entry has nothing to test.
        if (!file.GetValue(section, "Name", name) || name == "NO" || !file.GetValue(section, "Password", stored))
            continue;
        const std::string text = stored.utf8_string();
        // Clear text is no reading failure: it is passed over here and left to SealClearPasswords.
        // A sealed text counts as unreadable only when Unprotect yields nothing for this purpose.
        if (!plat::Protector::IsProtectedForm(text) || protector.Unprotect(text, purpose))
            continue;
        found.names += (found.names.empty() ? "" : ", ") + name;
        found.administrator = found.administrator || name == "admin";
    }
    return found;
}

// The whole text must be a decimal number from 1 to 65535. So "8000" passes, while "", "80a", "0"
// and "65536" do not.
bool IsPort(const wxString& text)
{
    long value = 0;
    return text.ToLong(&value, 10) && value >= 1 && value <= 65535;
}

}  // namespace

SettingsRecovery::SettingsRecovery(wxString configFolder, wxString defaultsFolder, plat::Protector protector)
    : m_folder(std::move(configFolder)), m_defaults(std::move(defaultsFolder)), m_protector(std::move(protector))
{
}

const std::vector<wxString>& SettingsRecovery::StationFiles()
{
    static const std::vector<wxString> files = {
        "TMainDlg.xml", "SysBase.xml", "CamBase.xml", "CamMove.xml", "CamRec.xml",   "CamSpeRec.xml", "CamPtz.xml",
        "CamPsp.xml",   "Alarm.xml",   "StorageBase.xml", "NetBase.xml", "User.xml", "PlaybackDlg.xml",
    };
    return files;
}

bool SettingsRecovery::IsUsable(const wxString& path)
{
    if (!wxFileExists(path))
        return false;
    // Silences wxWidgets' own parse errors while in scope, since an unreadable file is an expected
    // answer here and the operator gets the repair text instead.
    wxLogNull quiet;
    wxXmlDocument document;
    return document.Load(path) && document.GetRoot();
}

wxString SettingsRecovery::Path(const wxString& name) const { return m_folder + "/" + name; }

void SettingsRecovery::Add(const wxString& name, SettingsRepair::Action action, const wxString& text)
{
    m_repairs.push_back({Shown(name), action, text});
}

bool SettingsRecovery::CheckAll()
{
    bool usable = true;
    // CheckFile stands left of &&, so it runs for the remaining files even after one has failed.
    // The repairs then name every file with a problem, not just the first.
    for (const wxString& name : StationFiles())
        usable = CheckFile(name) && usable;
    // The steps below load and may rewrite the users and network files, which needs both to be
    // well-formed.
    if (!usable)
        return false;
    CheckPorts();
    CheckUserPasswords();
    // Comes after CheckUserPasswords because that step may have put a backup or shipped users file
    // in place, and its clear-text passwords need sealing too.
    SealClearPasswords(kUsersFile, "User%d", "Password", kUserPurpose, true);
    SealClearPasswords(kNetworkFile, "Email_Setup", "Password", kMailPurpose, false);
    // Runs after the steps that rewrite or replace these files, so the restriction applies to the
    // files as they finally stand.
    for (const char* secretHolder : {kUsersFile, kNetworkFile})
        page_values::RestrictToOwner(Path(secretHolder));
    return true;
}

// Returns true when the file can be used, either as it was or after a replacement. A non-empty
// reason skips the usability test and forces the replacement, with that reason opening the message
// instead of "damaged" or "missing".
bool SettingsRecovery::CheckFile(const wxString& name, const wxString& reason)
{
    const wxString path = Path(name);
    if (reason.empty() && IsUsable(path))
        return true;
    std::error_code error;
    // Looks at the directory entry itself without following links. A link whose target is gone
    // therefore counts as present and is set aside, rather than being reported as missing.
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(Native(path), error));
    wxString kept;
    if (present) {
        // Has to happen before the copying below, because CopyOver overwrites whatever is at the
        // path. If it cannot be done, the start is refused and the damaged file is left where it
        // is.
        const auto aside = SetDamagedFileAside(Native(path));
        if (!aside) {
            Add(name, SettingsRepair::Action::StartRefused,
                wxString::Format(_("%s is damaged and cannot be set aside; the station cannot start."), Shown(name)));
            return false;
        }
        // It may hold passwords: only its owner reads it.
        if (std::filesystem::is_regular_file(*aside, error))
            page_values::RestrictToOwner(wxString::FromUTF8(aside->string()));
        kept = wxString::Format(_(" The damaged file is kept as %s."), FileName(*aside));
    }
    const wxString why = !reason.empty() ? reason
                         : present       ? wxString::Format(_("%s is damaged."), Shown(name))
                                         : wxString::Format(_("%s is missing."), Shown(name));
    // Newest first: the copy of a save that did not finish, then the last successful save's.
    const struct {
        wxString copy;
        SettingsRepair::Action action;
        wxString restoredFrom;  // takes the copy's name and when it was written
    } copies[] = {
        {XmlSettingsFile::BackupPath(path), SettingsRepair::Action::RestoredFromUnfinishedSave,
         _(" It was restored from %s, the copy of a save that did not finish (written %s).")},
        {XmlSettingsFile::LastGoodPath(path), SettingsRepair::Action::RestoredFromBackup,
         _(" It was restored from its backup copy %s, kept by the last save (written %s).")},
    };
    // The first candidate that passes CanReplace and is copied successfully wins. If the
    // unfinished save's copy is malformed, or copying it fails, the loop moves on to the last good
    // copy, and after that the shipped file is tried.
    for (const auto& copy : copies) {
        if (CanReplace(name, copy.copy) && CopyOver(copy.copy, path)) {
            Add(name, copy.action,
                why + wxString::Format(copy.restoredFrom, FileName(Native(copy.copy)), WrittenAt(copy.copy)) + kept);
            return true;
        }
    }
    const wxString shipped = m_defaults + "/" + name;
    if (IsUsable(shipped) && CopyOver(shipped, path)) {
        wxString text = why + _(" The shipped settings are used instead.") + kept;
        if (name == kUsersFile)
            text += _(" The shipped administrator password is in force: change it at once.");
        Add(name, SettingsRepair::Action::DefaultsUsed, text);
        return true;
    }
    // Reached when neither kept copy nor the shipped one could be put in place. The text still
    // says where the damaged file went, so its contents can be recovered by hand.
    Add(name, SettingsRepair::Action::StartRefused,
        why + _(" No backup or shipped copy can be used; the station cannot start.") + kept);
    return false;
}

// Checks both listening ports and replaces an unusable one from the shipped network file. A port
// that is absent from the file is left absent, and a value is also left alone when the shipped one
// is no port either. For instance, a Control_Port of "70000" gives way to the shipped number,
// while a valid Translate_Port beside it stays.
void SettingsRecovery::CheckPorts()
{
    XmlSettingsFile file;
    file.Load(Path(kNetworkFile));
    XmlSettingsFile shipped;
    shipped.Load(m_defaults + "/" + kNetworkFile);
    bool keptCopy = false;
    wxString kept;
    for (const char* key : {"Control_Port", "Translate_Port"}) {
        wxString value, fallback;
        if (!file.GetValue("Net_Port", key, value) || IsPort(value))
            continue;
        if (!shipped.GetValue("Net_Port", key, fallback) || !IsPort(fallback))
            continue;
        // One copy serves both ports. It is taken before the first change, and both repair texts
        // can refer to it.
        if (!keptCopy) {
            // The file as it was stays beside, as for a damaged file.
            keptCopy = true;
            if (const auto copy = KeepDamagedCopy(Native(Path(kNetworkFile)))) {
                page_values::RestrictToOwner(wxString::FromUTF8(copy->string()));
                kept = wxString::Format(_(" The file as it was is kept as %s."), FileName(*copy));
            }
        }
        file.SetValue("Net_Port", key, fallback);
        Add(kNetworkFile, SettingsRepair::Action::ValueReplaced,
            wxString::Format(_("%s: Net_Port/%s \"%s\" is not a port; the shipped %s is used."), Shown(kNetworkFile),
                             key, value, fallback) +
                kept);
    }
    // SetValue changes the loaded document, and this single save writes both replacements.
    // keptCopy is true exactly when at least one port was replaced, so a file with good ports is
    // not rewritten.
    if (keptCopy)
        file.Save();
}

// The usability test comes first because the password search needs a file that loads. For the
// users file, an unreadable password of an ordinary user does not rule the copy out; only the
// administrator's does.
bool SettingsRecovery::CanReplace(const wxString& name, const wxString& copy) const
{
    if (!IsUsable(copy))
        return false;
    // A copy sealed under the same lost key would leave nobody able to unlock the station.
    return name != kUsersFile || !FindUnreadablePasswords(copy, m_protector, kUserPurpose).administrator;
}

void SettingsRecovery::CheckUserPasswords()
{
    // Done after CheckFile has accepted the file, so an empty list of names means that no sealed
    // password failed to open.
    const UnreadablePasswords unreadable = FindUnreadablePasswords(Path(kUsersFile), m_protector, kUserPurpose);
    if (unreadable.names.empty())
        return;
    const wxString why = wxString::Format(
        _("The passwords of %s in %s cannot be read on this machine (its machine key is missing or changed)."),
        unreadable.names, Shown(kUsersFile));
    if (unreadable.administrator) {
        // Nobody could unlock the station: the file is treated as damaged.
        CheckFile(kUsersFile, why);
        return;
    }
    Add(kUsersFile, SettingsRepair::Action::PasswordsUnreadable,
        why + _(" Those users cannot log in until the administrator gives them new passwords."));
}

// Replaces clear-text passwords with their sealed form. With allSlots, section is a pattern filled
// with 1 to 8, giving User1 to User8; otherwise it is taken literally and handled once.
void SettingsRecovery::SealClearPasswords(const wxString& name, const wxString& section, const wxString& key,
                                          const char* purpose, bool allSlots)
{
    XmlSettingsFile file;
    file.Load(Path(name));
    bool sealedAny = false, failed = false;
    for (int n = 1; n <= (allSlots ? kUserSlots : 1); ++n) {
        const wxString s = allSlots ? wxString::Format(section, n) : section;
        wxString stored;
        // Already sealed values are skipped, so running this at every start never seals a password
        // twice. Empty and absent values stay as they are.
        if (!file.GetValue(s, key, stored) || stored.empty() || plat::Protector::IsProtectedForm(stored.utf8_string()))
            continue;
        // A failure leaves this password in the file unchanged and the loop goes on; the flag
        // leads to a single NotSealed entry for the file, however many passwords were affected.
        const auto sealed = m_protector.Protect(stored.utf8_string(), purpose);
        if (!sealed) {
            failed = true;
            continue;
        }
        file.SetValue(s, key, wxString::FromUTF8(*sealed));
        sealedAny = true;
    }
    if (sealedAny)
        file.Save();
    if (failed)
        Add(name, SettingsRepair::Action::NotSealed,
            wxString::Format(_("%s holds passwords in clear text that cannot be sealed: the machine key %s cannot be "
                               "created."),
                             Shown(name), wxString::FromUTF8(m_protector.KeyFile().string())));
}

// The list is created on first call and shared by all callers, who get a reference they can fill
// or read.
std::vector<SettingsRepair>& StartupSettingsRepairs()
{
    static std::vector<SettingsRepair> repairs;
    return repairs;
}
