#pragma once

#include <cstdint>

#include <wx/string.h>

#include "ConfigEngine.h"
#include "XmlSettingsFile.h"
#include "protect/Protect.h"

namespace plat {
class Registry;
}

struct NetworkValues {
    int httpPort = 0, controlPort = 0, transportPort = 0, communicatePort = 0;
    int streamType = 0, quality = 0;
    wxString smtp, user, password, receiver, caption;  // password in clear, in memory only
    bool sendPicture = false;
    int sendTimes = 0;
    int domainChoice = 0;
    wxString domainName;
};

// The network page's settings ("config/NetBase.xml"). The e-mail password is stored sealed.
class NetworkModel {
public:
    static constexpr const char* kPurpose = "mail-password";

    NetworkModel(ConfigContext context, ConfigEngine& engine, plat::Protector protector);

    bool Load(const wxString& path);
    void LoadConfig();
    void OnInitPage() { m_changed = false; }
    void SaveConfig();
    void ApplyConfig();

    const NetworkValues& Values() const { return m_values; }
    NetworkValues& Edit()
    {
        m_changed = true;
        return m_values;
    }
    // The router port mapping's result, which the port-mapping program leaves in the registry
    // ("upnpresult" under HKEY_LOCAL_MACHINE\Software\Korvel): -1 when the key is missing,
    // the value otherwise; a missing value reads as -1 too, so it is never shown as success.
    static int64_t ReadUpnpResult(const plat::Registry& registry);
    // The text the page shows for that result.
    static wxString PortMappingText(const plat::Registry& registry);
    // A port text replaces the port only when it reads as 1..65535.
    static void SetPort(int& port, const wxString& text);
    bool Changed() const { return m_changed; }

private:
    ConfigContext m_context;
    ConfigEngine& m_engine;
    plat::Protector m_protector;
    XmlSettingsFile m_file;
    NetworkValues m_values;
    wxString m_storedPassword;
    int m_startStreamType = -1;  // the stream type the channels were opened with
    bool m_changed = false;
};
