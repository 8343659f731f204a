#include <sys/stat.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "channels/Dib.h"
#include "channels/LocalFiles.h"
#include "kvlie/Viewer.h"
#include "plat/ConfigHome.h"
#include "plat/mfc/MessageBox.h"
#include "plat/mfc/Resources.h"

namespace kvlie {

int g_nNorm = 1;
std::string g_strStoragePath;
int g_nCellCount = 16;
CVideoWnd* g_pVideoWnd = nullptr;
CLoginDlg* g_pLoginDlg = nullptr;
CStorageDlg* g_pStorageDlg = nullptr;
CDeviceTree* g_pDeviceTree = nullptr;
CRecordTree* g_pRecordTree = nullptr;
CPlaybackDlg* g_pPlaybackDlg = nullptr;
CPtzDlg* g_pPtzDlg = nullptr;

namespace {
int g_cellPauseMs = 200;
}

plat::mfc::ProfileFile& Profile() {
    static plat::mfc::ProfileFile* profile = nullptr;
    auto path = plat::mfc::ProfilePath("KVLIE_PROFILE", "KvlIE", "KvlIE.INI");
    if (!profile || profile->File() != path) {
        delete profile;
        profile = new plat::mfc::ProfileFile(path);
    }
    return *profile;
}

namespace {
// The pictures folder the desktop's user-dirs.dirs names (XDG_PICTURES_DIR="$HOME/Pictures"),
// or empty. Read by hand: registration runs without a GUI application.
std::string DesktopPicturesFolder(const std::string& home) {
    std::ifstream in(plat::ConfigHome() / "user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        value = value.substr(0, value.find('"'));
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        return value;
    }
    return {};
}
}  // namespace

std::string DefaultStoragePath() {
    // The user's pictures folder when the desktop names one that exists, else the home folder:
    // a folder that is there, so recordings and snapshots work before any folder is chosen.
    const char* homeVariable = std::getenv("HOME");
    const std::string home = homeVariable && *homeVariable ? homeVariable : wxGetHomeDir().utf8_string();
    const std::string pictures = DesktopPicturesFolder(home);
    if (!pictures.empty() && pictures != home && FolderExists(pictures)) return pictures;
    return home;
}

std::string ProfileStoragePath() {
    // An empty folder (as registration used to seed it) means none was chosen.
    const std::string folder = Profile().GetString("Storage", "Path", "");
    return folder.empty() ? DefaultStoragePath() : folder;
}

bool FolderExists(const std::string& folder) {
    struct stat info{};
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void SetCellPauseMs(int ms) { g_cellPauseMs = ms; }
void PauseBetweenCells() {
    if (g_cellPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_cellPauseMs));
}

wxRect TakePlaceholder(const plat::mfc::CDialog& dialog, int controlId, const wxRect& fallback) {
    wxWindow* placeholder = dialog.GetDlgItem(controlId);
    if (!placeholder) return fallback;
    placeholder->Hide();
    return placeholder->GetRect();
}

CViewerMainDlg::CViewerMainDlg() : CDialog(201), cellMap_(IdentityMap()) {
    g_pLoginDlg = &login_;
    g_pStorageDlg = &storage_;
    g_pPlaybackDlg = &playback_;
    g_pPtzDlg = &ptz_;
}

bool CViewerMainDlg::OnInitDialog() {
    wxWindow* w = Window();
    w->SetBackgroundColour(wxColour(205, 212, 212));
    video_ = new CVideoWnd;
    wxRect area = TakePlaceholder(*this, 235, wxRect(202, 50, 588, 480));
    video_->Create(w, wxID_ANY, area.GetPosition(), area.GetSize());
    video_->SetName(plat::mfc::ControlName(235));  // named as the template's control it stands for
    g_pVideoWnd = video_;

    playback_.Create(w);
    ptz_.Create(w);
    login_.Create(w);

    // The buttons show only pictures: each tool tip says what its button does.
    const struct {
        int id, up, down, tip;
    } buttons[] = {{204, 219, 220, 240}, {201, 221, 222, 241}, {202, 217, 218, 242}, {203, 271, 268, 243},
                   {209, 249, 224, 244}, {222, 269, 270, 245}, {241, 277, 278, 246}, {252, 281, 280, 247}};
    for (size_t i = 0; i < 8; ++i) {
        buttons_[i].Attach(w, buttons[i].id);
        buttons_[i].LoadBitmaps(buttons[i].up, buttons[i].down);
        buttons_[i].SizeToContent();
        if (wxButton* button = buttons_[i].Button()) button->SetToolTip(plat::mfc::LoadString(buttons[i].tip));
    }
    const int layoutBitmaps[] = {209, 211, 213, 215};
    for (int i = 0; i < 4; ++i) {
        if (auto* radio = Item<wxToggleButton>(257 + i)) {
            wxBitmap bitmap = plat::mfc::LoadBitmap(layoutBitmaps[i]);
            if (bitmap.IsOk()) radio->SetBitmap(bitmap), radio->SetLabel(wxString());
            radio->SetToolTip(plat::mfc::LoadString(248 + i));
        }
        OnCommand(257 + i, [this, i] { OnLayout(i); });
    }
    OnCommand(204, [this] { if (!login_.IsWindowVisible()) login_.ShowWindow(true); });
    OnCommand(201, [this] { video_->OpenAllCells(); });
    OnCommand(202, [this] { video_->CloseAllCells(); });
    OnCommand(203, [this] { OnRecord(); });
    OnCommand(209, [this] { OnSnapshot(); });
    OnCommand(222, [this] { if (!ptz_.IsWindowVisible()) ptz_.ShowWindow(true); });
    OnCommand(241, [this] { storage_.DoModal(Window()); });
    OnCommand(252, [this] { if (!playback_.IsWindowVisible()) playback_.ShowWindow(true); });

    wxRect treeArea = TakePlaceholder(*this, 210, wxRect(4, 70, 192, 264));
    g_pDeviceTree = new CDeviceTree(w, wxID_ANY, treeArea.GetPosition(), treeArea.GetSize());
    g_pDeviceTree->SetName(plat::mfc::ControlName(210));
    g_pDeviceTree->Init();

    layout_ = 1;
    SetRadioIndex({257, 258, 259, 260}, layout_);
    video_->EnableTimer(true);
    login_.ShowWindow(true);
    // The keyboard hook: keys pressed in the login panel get its dialog navigation.
    login_.RouteKeys(true);
    return true;
}

void CViewerMainDlg::OnLayout(int index) {
    int n = index + 1;
    // A grid fits only a display prepared for at least as many cells.
    if (n * n > g_nCellCount) {
        plat::mfc::AfxMessageBox(220);
        SetRadioIndex({257, 258, 259, 260}, layout_);
        return;
    }
    if (Client().SetLayout(n * n, cellMap_.data()) != 0) {
        plat::mfc::AfxMessageBox(220);
        SetRadioIndex({257, 258, 259, 260}, layout_);
        return;
    }
    layout_ = index;
    SetRadioIndex({257, 258, 259, 260}, layout_);
    video_->SetGrid(n);
    video_->Refresh(false);
}

void CViewerMainDlg::OnRecord() {
    int selected = video_->GetSelectedCell();
    const CellInfo* cell = video_->GetCell(selected);
    if (cell->state != CELL_SHOWING) return;
    if (cell->mode == MODE_LIVE && g_pDeviceTree) g_pDeviceTree->DoCellAction(selected, CELL_ACTION_RECORD);
    if (cell->mode == MODE_PLAYBACK && g_pRecordTree) g_pRecordTree->DoCellAction(selected, CELL_ACTION_RECORD);
}

void CViewerMainDlg::OnSnapshot() {
    const CellInfo* cell = video_->GetCell(video_->GetSelectedCell());
    if (cell->state == CELL_EMPTY) return;
    int width = 352, height = 288;
    Client().GetVideoSize(&width, &height);
    // The same packed DIB the channel's snapshot fills, saved as it stands.
    kvl::Dib dib = kvl::CreateDib(width, height, 24);
    ::SYSTEMTIME time{};
    Client().GetSnapshot(cell->cellIndex, kvl::FindDibBits(dib), &time);
    if (!FolderExists(g_strStoragePath)) {
        plat::mfc::AfxMessageBox(216);
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Cam%02d--%04d-%02d-%02d-%02d-%02d-%02d.bmp", (cell->channel + 1) % 100, time.wYear,
                  time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
    // A second snapshot with the same name (the same second, or channel N of another station)
    // takes a free variant of it, as local recordings do, rather than replacing the first.
    const std::string path = kvl::FreeVariant(kvl::JoinStoragePath(g_strStoragePath, name));
    if (path.empty() || kvl::SaveDib(path, dib) != 0)
        std::fprintf(stderr, "KvlIE: snapshot: cannot write %s%s\n", g_strStoragePath.c_str(), name);
}

void CViewerMainDlg::OnDestroy() {
    login_.RouteKeys(false);
    if (video_) video_->EnableTimer(false);
    Client().ExitDisplay();
    Client().Exit();
    g_pVideoWnd = nullptr;
    g_pDeviceTree = nullptr;
    g_pRecordTree = nullptr;
}

}  // namespace kvlie
