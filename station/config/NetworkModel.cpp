/*
 * Moves the network settings between the file, the page and the engine, and turns the port mapping
 * result into text. The clear password lives in the values while m_storedPassword holds the form
 * that goes to the file; LoadConfig unseals it and SaveConfig seals it again. Edit() sets the one
 * flag that lets SaveConfig do anything, and a save ends by applying the quality and stream type
 * to the engine.
 */
#include "NetworkModel.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include <wx/intl.h>

#include "plat/Registry.h"

#include "PageValues.h"

using namespace page_values;

namespace {

// The page's values in the file's order, the mail password as stored (sealed).
template <class Walk, class Values, class Text>
void WalkFields(const Walk& field, Values& v, Text& storedPassword)
{
    field("Net_Port", "Http_Port", v.httpPort);
    field("Net_Port", "Control_Port", v.controlPort);
    field("Net_Port", "Translate_Port", v.transportPort);
    field("Net_Port", "Communicate_Port", v.communicatePort);
    field("Net_Control", "Net_Type", v.streamType);
    field("Net_Control", "Video_Quality", v.quality);
    field("Email_Setup", "SMTP", v.smtp);
    field("Email_Setup", "User", v.user);
    // The password travels outside the values, because v.password is clear text and must not reach
    // the file.
    field("Email_Setup", "Password", storedPassword);
    field("Email_Setup", "Receiver", v.receiver);
    field("Email_Setup", "Caption", v.caption);
    field("Email_Setup", "Send_Pic", v.sendPicture);
    field("Email_Setup", "Send_Times", v.sendTimes);
    field("Domain_Name", "Choice", v.domainChoice);
    field("Domain_Name", "DomainName", v.domainName);
}

}  // namespace

NetworkModel::NetworkModel(ConfigContext context, ConfigEngine& engine, plat::Protector protector)
    : m_context(context), m_engine(engine), m_protector(std::move(protector))
{
}

bool NetworkModel::Load(const wxString& path)
{
    return m_file.Load(path);
}

void NetworkModel::LoadConfig()
{
    NetworkValues& v = m_values;
    WalkFields(FieldReader(m_file), v, m_storedPassword);
    const std::string stored = m_storedPassword.utf8_string();
    // Text not in the protected form is taken as a clear password, and the next save that goes
    // through seals it. Sealed text that cannot be opened gives an empty password.
    if (plat::Protector::IsProtectedForm(stored)) {
        const auto plain = m_protector.Unprotect(stored, kPurpose);
        v.password = plain ? wxString::FromUTF8(*plain) : wxString();
    } else {
        v.password = m_storedPassword;
    }
    // The main window opens the channels with the stream type of the file as first read.
    if (m_startStreamType < 0)
        m_startStreamType = v.streamType;
}

namespace {

const char* const kUpnpKey = "HKEY_LOCAL_MACHINE\\Software\\Korvel";

// A DWORD of the key, kept as decimal or 0x-hex text.
std::optional<uint32_t> ReadDword(const plat::Registry& registry, const char* name)
{
    const auto text = registry.GetValue(kUpnpKey, name);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 accepts both 8080 and 0x1F90. The checks below refuse text with anything after the
    // number, and values above 32 bits.
    const unsigned long long value = std::strtoull(text->c_str(), &end, 0);
    if (end == text->c_str() || *end != '\0' || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

int64_t NetworkModel::ReadUpnpResult(const plat::Registry& registry)
{
    if (!registry.KeyExists(kUpnpKey))
        return -1;
    // The 64-bit result keeps -1 apart from every 32-bit code and leaves codes such as 0x80040201
    // positive, which the case labels in PortMappingText rely on.
    const auto value = ReadDword(registry, "upnpresult");
    return value ? static_cast<int64_t>(*value) : -1;
}

wxString NetworkModel::PortMappingText(const plat::Registry& registry)
{
    switch (ReadUpnpResult(registry)) {
    case 0:
        return _("Port mapped Ok!");
    case 0x80040201:
        return _("The Local IP is not in LAN,needn't make ports mapped!");
    case 0x80040202:
        return _("Port mapped Failed, the router not open the UPnP or there is no router!");
    case 0x80040203:
        return _("Port mapped may be succeed,Please check it in Router!");
    case 0x80040212: {
        wxString text = _("Port mapped Failed, port has been used by other Computer, please change the port value!");
        const uint32_t control = ReadDword(registry, "upnpsgtctrl").value_or(0);
        const uint32_t transport = ReadDword(registry, "upnpsgttrans").value_or(0);
        // The suggestion needs both ports; a missing or unreadable one counts as 0 and leaves the
        // plain message.
        if (control != 0 && transport != 0)
            text += wxString::Format(_("Unused Port:%d,%d..."), static_cast<int>(control), static_cast<int>(transport));
        return text;
    }
    // Also taken for -1, when there is no result to read.
    default:
        return _("Port mapped Failed !");
    }
}

void NetworkModel::SetPort(int& port, const wxString& text)
{
    int value = 0;
    // Text such as "0", "70000" or "abc" leaves the old port in place.
    if (std::sscanf(text.utf8_str().data(), "%d", &value) == 1 && value >= 1 && value <= 65535)
        port = value;
}

void NetworkModel::SaveConfig()
{
    if (!m_changed)
        return;
    const NetworkValues& v = m_values;
    if (v.password.empty()) {
        m_storedPassword.clear();
    } else if (const auto sealed = m_protector.Protect(v.password.utf8_string(), kPurpose)) {
        m_storedPassword = wxString::FromUTF8(*sealed);
    } else if (!plat::Protector::IsProtectedForm(m_storedPassword.utf8_string())) {
        m_storedPassword.clear();  // never stored in clear
    }
    WalkFields(FieldWriter(m_file), v, std::as_const(m_storedPassword));
    m_file.Save();
    // Must follow Save, so that the permissions land on the file the save leaves behind.
    RestrictToOwner(m_file.GetPath());
    ApplyConfig();
}

void NetworkModel::ApplyConfig()
{
    // Indexed by the page's quality: 0 sends 1 and 3 sends 0. A value outside 0..3 is treated as
    // index 0 and sends 1.
    static constexpr int kEngineQuality[4] = {1, 2, 3, 0};
    const int quality = m_values.quality >= 0 && m_values.quality < 4 ? m_values.quality : 0;
    m_engine.NetSetVideoQuality(kEngineQuality[quality]);
    // The channels run the network stream they were opened with; a changed stream type, like
    // the ports, takes effect at the next start.
    if (m_startStreamType < 0)
        m_startStreamType = m_values.streamType;
    // If the channels started with stream type 0 and the page now says 1, this still sends 0.
    for (int c = 0; c < m_context.channelCount; ++c)
        m_engine.SetWan(c, m_startStreamType != 0 ? 1 : 0);
}
