#pragma once

#include <functional>

#include <wx/string.h>

// The login dialog's check of what was typed, kept apart from the window.
enum class LoginResult {
    TooShort,  // name or password under 4 characters: refused before any look-up
    Refused,   // no such user, or another password (the operator is not told which)
    Accepted,
};

// Answers whether a name and password belong to one user (the users page's table).
using CredentialCheck = std::function<bool(const wxString& name, const wxString& password)>;

constexpr int kLoginMinChars = 4;

LoginResult CheckLoginInput(const wxString& name, const wxString& password, const CredentialCheck& check);

// The message shown for a refused login, or empty when accepted (translated).
wxString LoginMessage(LoginResult result);
