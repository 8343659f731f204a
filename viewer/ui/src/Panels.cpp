/*
 * Fills and reads the viewer's login and playback panels and its setup and storage dialogs. The
 * profile links them: each OnInitDialog except the playback panel's loads fields from it, and the
 * matching OnOK writes them back for later starts. A login turns the host text into an address, by
 * name lookup or a DDNS query, and after success passes that address to the device tree and the
 * video window. The playback panel searches for whatever SetCamera last gave it, so SetCamera has
 * to come before a search. While the login panel's key routing is on, it handles Tab, Enter and
 * Escape itself.
 */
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

using namespace kvlres;

namespace {
const wxColour kPanelColour(205, 212, 212);

// Counts UTF-8 bytes, not letters: 11 letters of three bytes each make 33 and are refused. It is
// one less than the 32-byte arrays OnOK fills, so the longest value still ends in a zero byte.
constexpr size_t kLoginFieldBytes = 31;

// Takes a port only if the whole text is a number from 0 to 65535. Empty text, "98x0" and "70000"
// all give the fallback.
long Number(const wxString& text, long fallback) {
    long value = 0;
    return text.ToLong(&value) && value >= 0 && value <= 65535 ? value : fallback;
}
}  // namespace

// ---- login panel -------------------------------------------------------------------------

bool CLoginDlg::OnInitDialog() {
    SetBackground(kPanelColour);
    SetMaxChars(IDC_LOGIN_USER, 16);
    SetMaxChars(IDC_LOGIN_PASSWORD, 16);
    ddnsServer = Profile().GetString("Ddns", "Server", "127.0.0.1");
    // Without a domain of its own in the profile, the DDNS server's name serves as the domain too.
    ddnsDomain = Profile().GetString("Ddns", "Domain", ddnsServer);
    // The page URL is read here once for the host field, so the control's SetClientSite must have
    // stored it before this window is created.
    std::string host = HostFromPageUrl(m_strPageUrl, ddnsDomain, Profile().GetString("Longin", "Host", ""));
    SetItemText(IDC_LOGIN_HOST, wxString::FromUTF8(host));
    SetItemText(IDC_LOGIN_USER, wxString::FromUTF8(Profile().GetString("Longin", "Name", "")));
    SetItemText(IDC_LOGIN_TRANSPORT, wxString::Format("%d", Profile().GetInt("Longin", "TransPort", 9880)));
    SetItemText(IDC_LOGIN_CTRLPORT, wxString::Format("%d", Profile().GetInt("Longin", "CtrlPort", 9881)));
    SetItemText(IDC_LOGIN_PASSWORD, wxString());
    return true;
}

// Runs in stages: save the entries, check them, find the address, log in. A failure at any stage
// returns early and leaves the panel open with its text, so the user can correct it and try again.
void CLoginDlg::OnOK() {
    std::string host = GetItemText(IDC_LOGIN_HOST).utf8_string();
    std::string user = GetItemText(IDC_LOGIN_USER).utf8_string();
    std::string password = GetItemText(IDC_LOGIN_PASSWORD).utf8_string();
    int transPort = static_cast<int>(Number(GetItemText(IDC_LOGIN_TRANSPORT), 9880));
    int ctrlPort = static_cast<int>(Number(GetItemText(IDC_LOGIN_CTRLPORT), 9881));
    // The entered values are kept at once; the password never is.
    Profile().WriteString("Longin", "Host", host);
    Profile().WriteString("Longin", "Name", user);
    Profile().WriteInt("Longin", "TransPort", transPort);
    Profile().WriteInt("Longin", "CtrlPort", ctrlPort);
    // These checks follow the writes above, so a refused login still leaves its entries in the
    // profile.
    if (host.empty()) return void(plat::mfc::AfxMessageBox(IDS_ENTER_HOST));
    if (user.empty()) return void(plat::mfc::AfxMessageBox(IDS_ENTER_USER));
    if (password.empty()) return void(plat::mfc::AfxMessageBox(IDS_ENTER_PASSWORD));
    // The login carries each in a 31-byte field: a longer one would arrive cut (mid-letter,
    // for letters outside ASCII) and be refused as a wrong password.
    if (user.size() > kLoginFieldBytes || password.size() > kLoginFieldBytes)
        return void(plat::mfc::AfxMessageBox(IDS_LOGIN_FIELD_TOO_LONG));
    uint32_t address = 0;
    HostRoute route = RouteForHost(host, ddnsDomain);
    if (route.kind == HostRoute::Refuse) return void(plat::mfc::AfxMessageBox(IDS_HOST_NOT_FOUND));
    if (route.kind == HostRoute::Resolve) {
        if (Client().ResolveHost(host.substr(0, 63).c_str(), &address) != 0)
            return void(plat::mfc::AfxMessageBox(IDS_HOST_NOT_FOUND));
    } else {
        // At most 12 bytes go into 16 zeroed ones, so the name stays zero-terminated.
        char device[16] = {};
        std::memcpy(device, route.deviceName.data(), std::min<size_t>(route.deviceName.size(), 12));
        // The ports go in by pointer, so the query can replace the typed ones for this login. The
        // profile already holds the typed ones.
        int result = Client().DdnsQuery(ddnsServer.c_str(), 9200, device, &address, &transPort, &ctrlPort);
        if (result == RVC_E_DDNS_UNKNOWN) return void(plat::mfc::AfxMessageBox(IDS_HOST_NOT_FOUND));
        if (result != 0) return void(plat::mfc::AfxMessageBox(IDS_DDNS_UNREACHABLE));
    }
    char userField[32] = {}, passwordField[32] = {};
    // The length check above keeps both copies within their arrays; without it a long entry would
    // overrun them.
    std::memcpy(userField, user.data(), user.size());
    std::memcpy(passwordField, password.data(), password.size());
    int result = Client().Login(address, userField, passwordField, transPort, ctrlPort);
    std::memset(passwordField, 0, sizeof passwordField);
    if (result == RVC_E_ADDRESS_LOCKED || result == RVC_E_LOGIN_HELD) {
        // How long: whole minutes for a lock, seconds for a hold.
        const int seconds = std::max(1, Client().LoginRetrySeconds());
        // Minutes are rounded up: 61 seconds give (61 + 59) / 60 = 2, and 60 give 1. As seconds is
        // at least 1, the message never shows 0.
        const int shown = result == RVC_E_ADDRESS_LOCKED ? (seconds + 59) / 60 : seconds;
        return void(plat::mfc::AfxMessageBoxNumber(LoginResultString(result), shown));
    }
    if (result != 0) return void(plat::mfc::AfxMessageBox(LoginResultString(result)));
    // The station is listed under the host text as typed, also when its address came from the DDNS
    // query.
    if (parts_.devices) parts_.devices->AddDvr(address, host);
    if (parts_.video) parts_.video->SetDvrName(address, host);
    SetItemText(IDC_LOGIN_PASSWORD, wxString());
    ShowWindow(false);
}

// Key events of the child fields travel up to the panel, so one handler here serves them all.
// routing_ makes repeated calls harmless; a second Bind would run the handler twice for a key it
// lets through.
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
    // Returning without Skip ends the key press here, so the focused field gets no character from
    // it.
    if (HandleDialogKey(from, e.GetKeyCode(), e.ShiftDown())) return;  // taken by the panel
    // Any other key goes on to the focused field (left unhandled, so the toolkit still makes
    // the key press and character of it), but no further up: the host never sees it.
    e.StopPropagation();
    e.Skip();
}

// Finds the neighbour in the panel's child order among controls that can take the focus now, so
// hidden and disabled ones are passed over. A start that is null, outside the panel or not such a
// control leads to the first stop, or to the last when going back.
wxWindow* CLoginDlg::NextControl(wxWindow* from, bool back) const {
    std::vector<wxWindow*> stops;
    for (wxWindow* child : Window()->GetChildren())
        if (child->IsShown() && child->IsEnabled() && child->AcceptsFocusFromKeyboard()) stops.push_back(child);
    if (stops.empty()) return nullptr;
    while (from && from->GetParent() != Window()) from = from->GetParent();
    auto at = std::find(stops.begin(), stops.end(), from);
    if (at == stops.end()) return back ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(at - stops.begin());
    // Wraps at both ends. With three stops, back from 0 gives (0 + 3 - 1) % 3 = 2 and forward from
    // 2 gives 0. Adding the size first keeps the unsigned index from dropping below zero.
    return stops[back ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
}

// True means the key is used up, which holds for Tab even when no control can take the focus.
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
                // Enter on another button sends the event a mouse click would, so that button's
                // usual handler runs.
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
    wxRect area = TakePlaceholder(*this, IDC_PLAYBACK_TREE, wxRect(4, 22, 198, 170));
    // The tree takes the place of the hidden placeholder and belongs to the panel's window, which
    // destroys it. The main dialog fetches it right after Create, so it has to be made here.
    tree_ = new CRecordTree(Window(), wxID_ANY, area.GetPosition(), area.GetSize(), parts_);
    tree_->Init();
    SetMaxChars(IDC_PLAYBACK_CAMERA, 6);
    SetMaxChars(IDC_PLAYBACK_STATION, 30);
    SetItemText(IDC_PLAYBACK_CAMERA, wxString());
    SetItemText(IDC_PLAYBACK_STATION, wxString());
    if (auto* day = Item<wxDatePickerCtrl>(IDC_PLAYBACK_DAY)) day->SetValue(wxDateTime::Now());
    OnCommand(IDC_PLAYBACK_SEARCH, [this] { OnSearch(); });
    OnCommand(IDC_PLAYBACK_REMOVE, [this] { OnRemove(); });
    return true;
}

// OnSearch uses the address and number kept here, not the camera text shown; only the station name
// is read back from its field.
void CPlaybackDlg::SetCamera(uint32_t address, int camera, const wxString& cameraText, const wxString& stationText) {
    address_ = address;
    camera_ = camera;
    SetItemText(IDC_PLAYBACK_CAMERA, cameraText.Left(6));
    SetItemText(IDC_PLAYBACK_STATION, stationText.Left(30));
}

void CPlaybackDlg::OnSearch() {
    // Zero means no camera has been set. Camera numbers start at 1 here, while the search below
    // takes them from 0.
    if (!address_ || !camera_ || !tree_) return;
    ::SYSTEMTIME day{};
    wxDateTime value = wxDateTime::Now();
    if (auto* picker = Item<wxDatePickerCtrl>(IDC_PLAYBACK_DAY)) value = picker->GetValue();
    day.wYear = static_cast<uint16_t>(value.GetYear());
    // wxDateTime counts months from 0 and SYSTEMTIME from 1, so January goes from 0 to 1. Weekdays
    // start with Sunday as 0 in both and need no shift.
    day.wMonth = static_cast<uint16_t>(value.GetMonth() + 1);
    day.wDay = static_cast<uint16_t>(value.GetDay());
    day.wDayOfWeek = static_cast<uint16_t>(value.GetWeekDay());
    tree_->Search(day, camera_ - 1, address_, GetItemText(IDC_PLAYBACK_STATION).utf8_string());
}

void CPlaybackDlg::OnRemove() {
    if (tree_) tree_->Remove(tree_->GetSelection());
}

// ---- setup and storage dialogs -----------------------------------------------------------

bool CSetupDlg::OnInitDialog() {
    // The button index runs opposite to the stored value: a nonzero Norm selects PAL at index 0,
    // and 0 selects NTSC at index 1. OnOK turns it back the same way.
    standard = Profile().GetInt("Init", "Norm", 1) != 0 ? 0 : 1;
    dontShow = Profile().GetInt("Init", "Show", 1) == 0;
    display = Profile().GetInt("Init", "VideoMode", 0) != 0 ? 1 : 0;
    SetRadioIndex({IDC_SETUP_PAL, IDC_SETUP_NTSC}, standard);
    SetCheck(IDC_SETUP_DONT_SHOW, dontShow != 0);
    SetRadioIndex({IDC_SETUP_OVERLAY, IDC_SETUP_OFFSCREEN}, display);
    return true;
}

// The choices reach the control through the profile: CreateControlWindow reads Norm and VideoMode
// after this dialog closes, so they apply to that same start.
void CSetupDlg::OnOK() {
    standard = GetRadioIndex({IDC_SETUP_PAL, IDC_SETUP_NTSC});
    dontShow = GetCheck(IDC_SETUP_DONT_SHOW);
    display = GetRadioIndex({IDC_SETUP_OVERLAY, IDC_SETUP_OFFSCREEN});
    Profile().WriteInt("Init", "Norm", standard == 0 ? 1 : 0);
    Profile().WriteInt("Init", "Show", dontShow ? 0 : 1);
    // A negative index is stored as 0, the overlay choice.
    Profile().WriteInt("Init", "VideoMode", std::max(display, 0));
    EndDialog(plat::mfc::IDOK);
}

bool CStorageDlg::OnInitDialog() {
    SetBackground(kPanelColour);
    SetMaxChars(IDC_STORAGE_FOLDER, 260);
    SetItemText(IDC_STORAGE_FOLDER, wxString::FromUTF8(ProfileStoragePath()));
    SetCheck(IDC_STORAGE_SHOW_SETUP, Profile().GetInt("Init", "Show", 1) != 0);
    OnCommand(IDC_STORAGE_BROWSE, [this] { OnBrowse(); });
    return true;
}

// Changes only the text field; the folder in use stays as it was until OnOK.
void CStorageDlg::OnBrowse() {
    wxString folder;
    const wxString title = plat::mfc::LoadString(IDS_CHOOSE_FOLDER);
    if (plat::mfc::ChooseFolder(Window(), title, GetItemText(IDC_STORAGE_FOLDER), &folder))
        SetItemText(IDC_STORAGE_FOLDER, folder.Left(260));
}

void CStorageDlg::OnOK() {
    std::string folder = GetItemText(IDC_STORAGE_FOLDER).utf8_string();
    Profile().WriteString("Storage", "Path", folder);
    // This box has the opposite sense to the one in the setup dialog: ticked here means Show is 1.
    Profile().WriteInt("Init", "Show", GetCheck(IDC_STORAGE_SHOW_SETUP) ? 1 : 0);
    // Updates the running viewer as well as the profile, so the next snapshot uses the new folder
    // without a restart. OnSnapshot checks that the folder exists when it saves.
    g_strStoragePath = folder;
    EndDialog(plat::mfc::IDOK);
}

}  // namespace kvlie
