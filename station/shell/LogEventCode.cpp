/*
 * Maps event codes to their texts. Codes in the unbroken run index an array, and codes apart from
 * it sit in a small table of pairs. GetEventText translates what GetEventTextUntranslated finds,
 * and AllEventCodes walks both sources.
 */
#include "LogEventCode.h"

#include <utility>

#include <wx/intl.h>

namespace {

// Indexed by code - LogLogin; wxTRANSLATE marks the texts for the catalog.
const char* const kEventTexts[] = {
    wxTRANSLATE("Login"),           wxTRANSLATE("Logout"),         wxTRANSLATE("Lock Control"),
    wxTRANSLATE("Signal Recovered"), wxTRANSLATE("Signal Lost"),    wxTRANSLATE("Clear Disk"),
    wxTRANSLATE("Motion Record"),   wxTRANSLATE("Enter Playback"), wxTRANSLATE("Leave Playback"),
    wxTRANSLATE("Enter System"),    wxTRANSLATE("Leave System"),   wxTRANSLATE("Net Logon"),
    wxTRANSLATE("Net Login Locked"), wxTRANSLATE("Settings Damaged"), wxTRANSLATE("Log Damaged"),
    wxTRANSLATE("Disk Fault"),      wxTRANSLATE("Net Fault"),      wxTRANSLATE("Record Fault"),
    wxTRANSLATE("Device Fault"),
};
constexpr int kEventTextCount = sizeof(kEventTexts) / sizeof(kEventTexts[0]);
// Ties the array to the enum: 90018 - 90000 + 1 gives 19 texts. It checks the count, not the
// order, so a new text must stand at its code's position.
static_assert(kEventTextCount == LogLastCode - LogLogin + 1);

// The codes apart from the run above.
const std::pair<int, const char*> kLaterEventTexts[] = {
    {LogSettingsNotSaved, wxTRANSLATE("Settings Not Saved")},
};

}  // namespace

wxString GetEventTextUntranslated(int code)
{
    // Searched before the range test, which would turn 90024 away as lying above LogLastCode.
    for (const auto& [later, text] : kLaterEventTexts)
        if (code == later)
            return wxString(text);
    if (code < LogLogin || code > LogLastCode)
        return wxString();
    return wxString(kEventTexts[code - LogLogin]);
}

std::vector<int> AllEventCodes()
{
    std::vector<int> codes;
    for (int code = LogLogin; code <= LogLastCode; ++code)
        codes.push_back(code);
    for (const auto& [later, text] : kLaterEventTexts)
        codes.push_back(later);
    return codes;
}

wxString GetEventText(int code)
{
    const wxString text = GetEventTextUntranslated(code);
    // An empty text skips the look-up, because in gettext catalogs the empty string is the key of
    // the header entry.
    return text.empty() ? text : wxString(wxGetTranslation(text));
}
