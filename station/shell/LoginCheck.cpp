/*
 * Judges a typed name and password and supplies the message for the outcome.
 */
#include "LoginCheck.h"

#include <wx/intl.h>

LoginResult CheckLoginInput(const wxString& name, const wxString& password, const CredentialCheck& check)
{
    // Either text alone can fail this: a three-character name is refused without calling check.
    if (name.length() < kLoginMinChars || password.length() < kLoginMinChars)
        return LoginResult::TooShort;
    // With no check set, every login is refused.
    return check && check(name, password) ? LoginResult::Accepted : LoginResult::Refused;
}

wxString LoginMessage(LoginResult result)
{
    switch (result) {
    case LoginResult::TooShort: return _("At least input 4 characters");
    case LoginResult::Refused: return _("User not exists or password error!");
    case LoginResult::Accepted: break;
    }
    return wxString();
}
