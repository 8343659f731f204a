/*
 * Keeps the table of users in memory, between a settings file and the callers that edit it or
 * check logins against it. LoadConfig fills the slots and opens sealed passwords, the edit methods
 * change memory and raise m_changed, and SaveConfig writes the table back when that flag is up;
 * ChangePassword also writes its one slot at once. Arrays indexed by slot run in parallel: the
 * user, whether the password is usable, and the text last stored. Load has to come before
 * LoadConfig, which reads from the file object that Load filled.
 */
#include "UsersModel.h"

#include "PageValues.h"

using namespace page_values;

namespace {

// Position r here belongs to rights[r] in each user, so the order must follow index constants such
// as UserEntry::Net. A swap would load and save rights under the wrong keys.
const char* const kRightKeys[UserEntry::kRights] = {"Cam", "Sys", "Net", "Log", "Rec", "Ptz", "Min", "Exit", "Storage"};

// Slots count from 0 in memory and from 1 in the file: slot 0 is User1, slot 7 is User8.
wxString Section(int slot)
{
    return wxString::Format("User%d", slot + 1);
}

}  // namespace

UsersModel::UsersModel(plat::Protector protector) : m_protector(std::move(protector)) {}

bool UsersModel::Load(const wxString& path)
{
    return m_file.Load(path);
}

void UsersModel::LoadConfig()
{
    for (int n = 0; n < kSlots; ++n) {
        const wxString s = Section(n);
        UserEntry& user = m_users[n];
        Read(m_file, s, "Name", user.name);
        wxString stored;
        if (m_file.GetValue(s, "Password", stored)) {
            // Kept before the attempt to open it, because WriteSlot puts this text back when the
            // password turns out to be unusable.
            m_stored[n] = stored;
            const std::string text = stored.utf8_string();
            if (plat::Protector::IsProtectedForm(text)) {
                const auto plain = m_protector.Unprotect(text, kPurpose);
                m_usable[n] = plain.has_value();
                user.password = plain ? wxString::FromUTF8(*plain) : wxString();
            } else {
                m_usable[n] = true;
                user.password = stored;
            }
        }
        for (int r = 0; r < UserEntry::kRights; ++r)
            Read(m_file, s, kRightKeys[r], user.rights[r]);
    }
    Read(m_file, "Basic", "AutoLogon", m_autoLogon);
    Read(m_file, "Basic", "AutoLogonUser", m_autoLogonUser);
}

void UsersModel::OnInitPage(const wxString& /*loginName*/)
{
    // Lowers the flag without undoing edits: after this, SaveConfig writes nothing until another
    // edit raises it.
    m_changed = false;
}

// A usable password is sealed afresh on each write; an unusable one goes back as its stored text.
// With passwordOnly the name and rights are left alone, so pending edits to them do not reach the
// file along with a new password.
bool UsersModel::WriteSlot(int n, bool passwordOnly)
{
    const wxString s = Section(n);
    const UserEntry& user = m_users[n];
    if (!passwordOnly)
        Write(m_file, s, "Name", user.name);
    bool sealed = true;
    if (m_usable[n]) {
        const auto text = m_protector.Protect(user.password.utf8_string(), kPurpose);
        if (text) {
            m_stored[n] = wxString::FromUTF8(*text);
        } else {
            sealed = false;
            // Never in clear: the stored text stays what it was, unless it was itself clear.
            if (!plat::Protector::IsProtectedForm(m_stored[n].utf8_string()))
                m_stored[n].clear();
        }
    }
    Write(m_file, s, "Password", m_stored[n]);
    if (passwordOnly)
        return sealed;
    for (int r = 0; r < UserEntry::kRights; ++r)
        Write(m_file, s, kRightKeys[r], user.rights[r]);
    return sealed;
}

bool UsersModel::SaveConfig()
{
    if (!m_changed)
        return true;
    bool sealed = true;
    for (int n = 0; n < kSlots; ++n)
        sealed = WriteSlot(n, false) && sealed;
    Write(m_file, "Basic", "AutoLogon", m_autoLogon);
    Write(m_file, "Basic", "AutoLogonUser", m_autoLogonUser);
    m_file.Save();
    RestrictToOwner(m_file.GetPath());
    return sealed;
}

int UsersModel::FindSlot(const wxString& name) const
{
    for (int n = 0; n < kSlots; ++n)
        if (!m_users[n].IsFree() && m_users[n].name == name)
            return n;
    return -1;
}

// Takes the lowest free slot. Fullness is tested before repetition, so an existing name gives
// Full, not Repeated, when no slot is free.
UsersModel::Result UsersModel::AddUser(const wxString& name, const wxString& password)
{
    int free = -1;
    for (int n = 0; n < kSlots && free < 0; ++n)
        if (m_users[n].IsFree())
            free = n;
    if (free < 0)
        return Result::Full;
    if (FindSlot(name) >= 0)
        return Result::Repeated;
    m_users[free].name = name;
    m_users[free].password = password;
    m_usable[free] = true;
    m_changed = true;
    return Result::Ok;
}

UsersModel::Result UsersModel::DeleteUser(const wxString& name)
{
    if (name.empty())
        return Result::NoSelection;
    if (name == "admin")
        return Result::CannotDelete;
    const int n = FindSlot(name);
    if (n < 0)
        return Result::NoSelection;
    m_users[n] = UserEntry{};
    m_usable[n] = true;
    // Should sealing fail at the next save, the deleted user's old text can no longer be written
    // back.
    m_stored[n].clear();
    // An automatic logon to a user who no longer exists would start the station unlocked.
    if (m_autoLogonUser == name) {
        m_autoLogon = false;
        m_autoLogonUser.clear();
    }
    m_changed = true;
    return Result::Ok;
}

UsersModel::EditAccess UsersModel::Access(const wxString& login, const wxString& selected)
{
    if (login == "admin")
        return EditAccess::Everything;
    // Without the first test, an empty login would match an empty selection and be given password
    // rights.
    if (!login.empty() && selected == login)
        return EditAccess::OwnPassword;
    return EditAccess::Nothing;
}

UsersModel::Result UsersModel::CheckCurrentPassword(const wxString& name, const wxString& current) const
{
    const int n = FindSlot(name);
    if (name.empty() || n < 0)
        return Result::NoSelection;
    if (current.empty())
        return Result::NoCurrentPassword;
    if (!m_usable[n] || current != m_users[n].password)
        return Result::WrongPassword;
    return Result::Ok;
}

// On CannotProtect the new password already counts in memory. m_changed stays up, so a later
// SaveConfig tries to seal it again.
UsersModel::Result UsersModel::ChangePassword(const wxString& name, const wxString& current, const wxString& next)
{
    const Result check = CheckCurrentPassword(name, current);
    if (check != Result::Ok)
        return check;
    const int n = FindSlot(name);
    m_users[n].password = next;
    m_usable[n] = true;
    m_changed = true;
    // Only the password is written at once, so it survives a cancelled dialog.
    const bool sealed = WriteSlot(n, true);
    m_file.Save();
    RestrictToOwner(m_file.GetPath());
    return sealed ? Result::Ok : Result::CannotProtect;
}

void UsersModel::SetRight(int slot, int right, bool granted)
{
    m_users.at(slot).rights.at(right) = granted;
    m_changed = true;
}

void UsersModel::SetAutoLogon(bool enabled, const wxString& user)
{
    m_autoLogon = enabled;
    m_autoLogonUser = enabled ? user : wxString();
    m_changed = true;
}

wxString UsersModel::AutoLogonUser() const
{
    if (!m_autoLogon || FindSlot(m_autoLogonUser) < 0)
        return wxString();
    return m_autoLogonUser;
}

std::vector<NetUserEntry> UsersModel::NetUsers() const
{
    std::vector<NetUserEntry> out;
    for (int n = 0; n < kSlots; ++n) {
        const UserEntry& user = m_users[n];
        const bool canLogIn = !user.IsFree() && m_usable[n] && !user.password.empty();
        // Free slots are sent too, so entry n is slot n and the list has eight entries.
        out.push_back({user.name.utf8_string(), user.password.utf8_string(),
                       canLogIn && user.rights[UserEntry::Net] ? 1 : 0});
    }
    return out;
}

bool UsersModel::CheckLogin(const wxString& name, const wxString& password) const
{
    const int n = FindSlot(name);
    // An empty password is refused even if the slot's own is empty, so a user without a password
    // cannot log in.
    return n >= 0 && m_usable[n] && !password.empty() && m_users[n].password == password;
}
