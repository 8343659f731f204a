/*
 * Moves the first-run values between memory and two XML settings files. The constructor only
 * builds the paths; Load hands them to the file objects, so it has to run before Decide and Save.
 * Decide then answers from the loaded system file and may write it, while Save updates both files.
 */
#include "InitSetSettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <wx/filename.h>

#include "SettingsValue.h"

namespace {

wxString Number(int value) { return wxString::Format("%d", value); }

}  // namespace

InitSetSettings::InitSetSettings(const wxString& configFolder)
    : m_systemPath(wxFileName(configFolder, "SysBase.xml").GetFullPath()),
      m_networkPath(wxFileName(configFolder, "NetBase.xml").GetFullPath())
{
}

// Each read passes the current member as its fallback, so a second Load on the same object falls
// back to the values of the first, not to the defaults.
void InitSetSettings::Load()
{
    m_network.Load(m_networkPath);
    m_system.Load(m_systemPath);
    InitSetValues& v = m_values;
    v.showInitSet = settings_value::Int(m_system, "Init_Settings", "ShowInitSet", v.showInitSet ? 1 : 0) != 0;
    // A mode the display cannot start is kept: start-up then fails and asks for this dialog again.
    v.videoMode = settings_value::Int(m_system, "Init_Settings", "VideoMode", v.videoMode);
    // The engine knows only 0 and 1; any other stored standard would fail every start, so it is
    // read as the dialog's radio buttons show it (PAL for anything but 0).
    v.videoStandard = settings_value::Int(m_system, "Init_Settings", "VideoStandard", v.videoStandard) != 0 ? 1 : 0;
    v.startHttp = settings_value::Int(m_network, "Net_Port", "StartHttp", v.startHttp ? 1 : 0) != 0;
    v.httpPort = settings_value::Int(m_network, "Net_Port", "Http_Port", v.httpPort);
}

FirstRunDecision InitSetSettings::Decide()
{
    if (!m_values.showInitSet)
        return FirstRunDecision::Skip;
    if (settings_value::Int(m_system, "AutoReboot", "CloseByAutoRun", 0) == 0)
        return FirstRunDecision::Show;
    // Clearing the mark makes the skip a single one: with ShowInitSet 1 and the mark at 1, this
    // start skips and the next one shows the dialog.
    m_system.SetValue("AutoReboot", "CloseByAutoRun", "0");
    m_system.Save();
    return FirstRunDecision::SkipOnceAfterReboot;
}

bool InitSetSettings::Save(const InitSetValues& values)
{
    m_values = values;
    m_system.SetValue("Init_Settings", "ShowInitSet", Number(values.showInitSet ? 1 : 0));
    m_system.SetValue("Init_Settings", "VideoMode", Number(values.videoMode));
    m_system.SetValue("Init_Settings", "VideoStandard", Number(values.videoStandard));
    const bool systemSaved = m_system.Save();
    m_network.SetValue("Net_Port", "StartHttp", Number(values.startHttp ? 1 : 0));
    m_network.SetValue("Net_Port", "Http_Port", Number(values.httpPort));
    const bool networkSaved = m_network.Save();
    // Both saves have run before their results are combined, so a failure with the system file
    // does not keep the network file from being written.
    return systemSaved && networkSaved;
}

// On false, port keeps the caller's value. " 80abc" gives 80, and "3000000000" gives INT_MAX,
// which IsValidHttpPort then refuses.
bool InitSetSettings::ParsePort(const wxString& text, int& port)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char* begin = utf8.data();
    char* end = nullptr;
    // strtoll sets errno on an error but does not reset it, so an old ERANGE would otherwise pass
    // for an overflow.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin)
        return false;
    if (errno == ERANGE || value > INT_MAX)
        port = INT_MAX;
    else if (value < INT_MIN)
        port = INT_MIN;
    else
        port = static_cast<int>(value);
    return true;
}
