#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kvlie/Viewer.h"
#include "plat/mfc/FolderDialog.h"
#include "plat/mfc/MessageBox.h"
#include "plat/mfc/Resources.h"

namespace kvlie {
namespace {
const wxColour kPanelColour(205, 212, 212);

constexpr size_t kLoginFieldBytes = 31;

long Number(const wxString& text, long fallback) {
    long value = 0;
    return text.ToLong(&value) && value >= 0 && value <= 65535 ? value : fallback;
}
}  // namespace

// ---- login panel -------------------------------------------------------------------------

bool CLoginDlg::OnInitDialog() {
    SetBackground(kPanelColour);
    SetMaxChars(224, 16);
    SetMaxChars(225, 16);
    ddnsServer = Profile().GetString("Ddns", "Server", "127.0.0.1");
    ddnsDomain = Profile().GetString("Ddns", "Domain", ddnsServer);
    std::string host = HostFromPageUrl(m_strPageUrl, ddnsDomain, Profile().GetString("Longin", "Host", ""));
    SetItemText(223, wxString::FromUTF8(host));
    SetItemText(224, wxString::FromUTF8(Profile().GetString("Longin", "Name", "")));
    SetItemText(227, wxString::Format("%d", Profile().GetInt("Longin", "TransPort", 9880)));
    SetItemText(226, wxString::Format("%d", Profile().GetInt("Longin", "CtrlPort", 9881)));
    SetItemText(225, wxString());
    return true;
}

void CLoginDlg::OnOK() {
    std::string host = GetItemText(223).utf8_string();
    std::string user = GetItemText(224).utf8_string();
    std::string password = GetItemText(225).utf8_string();
    int transPort = static_cast<int>(Number(GetItemText(227), 9880));
    int ctrlPort = static_cast<int>(Number(GetItemText(226), 9881));
    // The entered values are kept at once; the password never is.
    Profile().WriteString("Longin", "Host", host);
    Profile().WriteString("Longin", "Name", user);
    Profile().WriteInt("Longin", "TransPort", transPort);
    Profile().WriteInt("Longin", "CtrlPort", ctrlPort);
    if (host.empty()) return void(plat::mfc::AfxMessageBox(225));
    if (user.empty()) return void(plat::mfc::AfxMessageBox(223));
    if (password.empty()) return void(plat::mfc::AfxMessageBox(224));
    // The login carries each in a 31-byte field: a longer one would arrive cut (mid-letter,
    // for letters outside ASCII) and be refused as a wrong password.
    if (user.size() > kLoginFieldBytes || password.size() > kLoginFieldBytes)
        return void(plat::mfc::AfxMessageBox(252));
    uint32_t address = 0;
    HostRoute route = RouteForHost(host, ddnsDomain);
    if (route.kind == HostRoute::Refuse) return void(plat::mfc::AfxMessageBox(201));
    if (route.kind == HostRoute::Resolve) {
        if (Client().ResolveHost(host.substr(0, 63).c_str(), &address) != 0) return void(plat::mfc::AfxMessageBox(201));
    } else {
        char device[16] = {};
        std::memcpy(device, route.deviceName.data(), std::min<size_t>(route.deviceName.size(), 12));
        int result = Client().DdnsQuery(ddnsServer.c_str(), 9200, device, &address, &transPort, &ctrlPort);
        if (result == RVC_E_DDNS_UNKNOWN) return void(plat::mfc::AfxMessageBox(201));
        if (result != 0) return void(plat::mfc::AfxMessageBox(226));
    }
    char userField[32] = {}, passwordField[32] = {};
    std::memcpy(userField, user.data(), user.size());
    std::memcpy(passwordField, password.data(), password.size());
    int result = Client().Login(address, userField, passwordField, transPort, ctrlPort);
    std::memset(passwordField, 0, sizeof passwordField);
    if (result == RVC_E_ADDRESS_LOCKED || result == RVC_E_LOGIN_HELD) {
        // How long: whole minutes for a lock, seconds for a hold.
        const int seconds = std::max(1, Client().LoginRetrySeconds());
        const int shown = result == RVC_E_ADDRESS_LOCKED ? (seconds + 59) / 60 : seconds;
        return void(plat::mfc::AfxMessageBoxNumber(LoginResultString(result), shown));
    }
    if (result != 0) return void(plat::mfc::AfxMessageBox(LoginResultString(result)));
    if (g_pDeviceTree) g_pDeviceTree->AddDvr(address, host);
    if (g_pVideoWnd) g_pVideoWnd->SetDvrName(address, host);
    SetItemText(225, wxString());
    ShowWindow(false);
}

void CLoginDlg::RouteKeys(bool on) {
    if (!Window() || on == routing_) return;
    if (on) {
        Window()->Bind(wxEVT_CHAR_HOOK, &CLoginDlg::OnDialogKey, this);
    } else {
        Window()->Unbind(wxEVT_CHAR_HOOK, &CLoginDlg::OnDialogKey, this);
    }
    routing_ = on;
}

void CLoginDlg::OnDialogKey(wxKeyEvent& e) {
    auto* from = dynamic_cast<wxWindow*>(e.GetEventObject());
    if (HandleDialogKey(from, e.GetKeyCode(), e.ShiftDown())) return;  // taken by the panel
    // Any other key goes on to the focused field (left unhandled, so the toolkit still makes
    // the key press and character of it), but no further up: the host never sees it.
    e.StopPropagation();
    e.Skip();
}

wxWindow* CLoginDlg::NextControl(wxWindow* from, bool back) const {
    std::vector<wxWindow*> stops;
    for (wxWindow* child : Window()->GetChildren())
        if (child->IsShown() && child->IsEnabled() && child->AcceptsFocusFromKeyboard()) stops.push_back(child);
    if (stops.empty()) return nullptr;
    while (from && from->GetParent() != Window()) from = from->GetParent();
    auto at = std::find(stops.begin(), stops.end(), from);
    if (at == stops.end()) return back ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(at - stops.begin());
    return stops[back ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
}

bool CLoginDlg::HandleDialogKey(wxWindow* from, int keyCode, bool shift) {
    if (!Window()) return false;
    switch (keyCode) {
        case WXK_TAB: {
            wxWindow* next = NextControl(from, shift);
            if (!next) return true;
            next->SetFocus();
            if (auto* field = dynamic_cast<wxTextCtrl*>(next)) field->SelectAll();
            return true;
        }
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            auto* button = dynamic_cast<wxButton*>(from);
            if (button && button->GetId() == wxID_CANCEL) {
                OnCancel();
            } else if (button && button->GetId() != wxID_OK) {
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->ProcessWindowEvent(click);
            } else {
                OnOK();  // OK is the panel's default button
            }
            return true;
        }
        case WXK_ESCAPE: OnCancel(); return true;
        default: return false;
    }
}

// ---- playback panel ----------------------------------------------------------------------

bool CPlaybackDlg::OnInitDialog() {
    SetBackground(kPanelColour);
    wxRect area = TakePlaceholder(*this, 251, wxRect(4, 22, 198, 170));
    tree_ = new CRecordTree(Window(), wxID_ANY, area.GetPosition(), area.GetSize());
    g_pRecordTree = tree_;
    tree_->Init();
    SetMaxChars(288, 6);
    SetMaxChars(289, 30);
    SetItemText(288, wxString());
    SetItemText(289, wxString());
    if (auto* day = Item<wxDatePickerCtrl>(284)) day->SetValue(wxDateTime::Now());
    OnCommand(202, [this] { OnSearch(); });
    OnCommand(201, [this] { OnRemove(); });
    return true;
}

void CPlaybackDlg::SetCamera(uint32_t address, int camera, const wxString& cameraText, const wxString& stationText) {
    address_ = address;
    camera_ = camera;
    SetItemText(288, cameraText.Left(6));
    SetItemText(289, stationText.Left(30));
}

void CPlaybackDlg::OnSearch() {
    if (!address_ || !camera_ || !tree_) return;
    ::SYSTEMTIME day{};
    wxDateTime value = wxDateTime::Now();
    if (auto* picker = Item<wxDatePickerCtrl>(284)) value = picker->GetValue();
    day.wYear = static_cast<uint16_t>(value.GetYear());
    day.wMonth = static_cast<uint16_t>(value.GetMonth() + 1);
    day.wDay = static_cast<uint16_t>(value.GetDay());
    day.wDayOfWeek = static_cast<uint16_t>(value.GetWeekDay());
    tree_->Search(day, camera_ - 1, address_, GetItemText(289).utf8_string());
}

void CPlaybackDlg::OnRemove() {
    if (tree_) tree_->Remove(tree_->GetSelection());
}

// ---- setup and storage dialogs -----------------------------------------------------------

bool CSetupDlg::OnInitDialog() {
    standard = Profile().GetInt("Init", "Norm", 1) != 0 ? 0 : 1;
    dontShow = Profile().GetInt("Init", "Show", 1) == 0;
    display = Profile().GetInt("Init", "VideoMode", 0) != 0 ? 1 : 0;
    SetRadioIndex({237, 238}, standard);
    SetCheck(279, dontShow != 0);
    SetRadioIndex({281, 282}, display);
    return true;
}

void CSetupDlg::OnOK() {
    standard = GetRadioIndex({237, 238});
    dontShow = GetCheck(279);
    display = GetRadioIndex({281, 282});
    Profile().WriteInt("Init", "Norm", standard == 0 ? 1 : 0);
    Profile().WriteInt("Init", "Show", dontShow ? 0 : 1);
    Profile().WriteInt("Init", "VideoMode", std::max(display, 0));
    EndDialog(plat::mfc::IDOK);
}

bool CStorageDlg::OnInitDialog() {
    SetBackground(kPanelColour);
    SetMaxChars(240, 260);
    SetItemText(240, wxString::FromUTF8(ProfileStoragePath()));
    SetCheck(280, Profile().GetInt("Init", "Show", 1) != 0);
    OnCommand(201, [this] { OnBrowse(); });
    return true;
}

void CStorageDlg::OnBrowse() {
    wxString folder;
    if (plat::mfc::ChooseFolder(Window(), plat::mfc::LoadString(233), GetItemText(240), &folder))
        SetItemText(240, folder.Left(260));
}

void CStorageDlg::OnOK() {
    std::string folder = GetItemText(240).utf8_string();
    Profile().WriteString("Storage", "Path", folder);
    Profile().WriteInt("Init", "Show", GetCheck(280) ? 1 : 0);
    g_strStoragePath = folder;
    EndDialog(plat::mfc::IDOK);
}

}  // namespace kvlie
