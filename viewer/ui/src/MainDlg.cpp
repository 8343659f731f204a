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

using namespace kvlres;

int g_nNorm = 1;
std::string g_strStoragePath;
int g_nCellCount = 16;

namespace {
int g_cellPauseMs = 200;

// The layout buttons, one grid size each: 1, 2, 3 and 4 cells a side.
struct LayoutButton {
    int control, bitmap, tip;
};
constexpr LayoutButton kLayouts[] = {{IDC_MAIN_LAYOUT_1, IDB_LAYOUT_1, IDS_TIP_LAYOUT_1},
                                     {IDC_MAIN_LAYOUT_4, IDB_LAYOUT_4, IDS_TIP_LAYOUT_4},
                                     {IDC_MAIN_LAYOUT_9, IDB_LAYOUT_9, IDS_TIP_LAYOUT_9},
                                     {IDC_MAIN_LAYOUT_16, IDB_LAYOUT_16, IDS_TIP_LAYOUT_16}};
}  // namespace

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

// The panels exist from here on; the windows once the dialog's window is created.
CViewerMainDlg::CViewerMainDlg()
    : CDialog(IDD_MAIN), parts_{.playback = &playback_, .ptz = &ptz_}, login_(parts_), playback_(parts_),
      ptz_(parts_), cellMap_(IdentityMap()) {}

bool CViewerMainDlg::OnInitDialog() {
    wxWindow* w = Window();
    w->SetBackgroundColour(wxColour(205, 212, 212));
    video_ = new CVideoWnd(parts_);
    wxRect area = TakePlaceholder(*this, IDC_MAIN_VIDEO, wxRect(202, 50, 588, 480));
    video_->Create(w, wxID_ANY, area.GetPosition(), area.GetSize());
    video_->SetName(plat::mfc::ControlName(IDC_MAIN_VIDEO));  // named as the template's control it stands for
    parts_.video = video_;

    playback_.Create(w);
    parts_.records = playback_.Tree();
    ptz_.Create(w);
    login_.Create(w);

    // The buttons show only pictures: each tool tip says what its button does.
    const struct {
        int id, up, down, tip;
    } buttons[] = {{IDC_MAIN_LOGIN, IDB_LOGIN, IDB_LOGIN_PRESSED, IDS_TIP_LOGIN},
                   {IDC_MAIN_OPEN_ALL, IDB_OPEN_ALL, IDB_OPEN_ALL_PRESSED, IDS_TIP_OPEN_ALL},
                   {IDC_MAIN_CLOSE_ALL, IDB_CLOSE_ALL, IDB_CLOSE_ALL_PRESSED, IDS_TIP_CLOSE_ALL},
                   {IDC_MAIN_RECORD, IDB_RECORD, IDB_RECORD_PRESSED, IDS_TIP_RECORD},
                   {IDC_MAIN_SNAPSHOT, IDB_SNAPSHOT, IDB_SNAPSHOT_PRESSED, IDS_TIP_SNAPSHOT},
                   {IDC_MAIN_PTZ, IDB_PTZ, IDB_PTZ_PRESSED, IDS_TIP_PTZ},
                   {IDC_MAIN_STORAGE, IDB_STORAGE, IDB_STORAGE_PRESSED, IDS_TIP_STORAGE},
                   {IDC_MAIN_PLAYBACK, IDB_PLAYBACK, IDB_PLAYBACK_PRESSED, IDS_TIP_PLAYBACK}};
    for (size_t i = 0; i < 8; ++i) {
        buttons_[i].Attach(w, buttons[i].id);
        buttons_[i].LoadBitmaps(buttons[i].up, buttons[i].down);
        buttons_[i].SizeToContent();
        if (wxButton* button = buttons_[i].Button()) button->SetToolTip(plat::mfc::LoadString(buttons[i].tip));
    }
    for (int i = 0; i < 4; ++i) {
        const LayoutButton& layout = kLayouts[i];
        if (auto* radio = Item<wxToggleButton>(layout.control)) {
            wxBitmap bitmap = plat::mfc::LoadBitmap(layout.bitmap);
            if (bitmap.IsOk()) radio->SetBitmap(bitmap), radio->SetLabel(wxString());
            radio->SetToolTip(plat::mfc::LoadString(layout.tip));
        }
        OnCommand(layout.control, [this, i] { OnLayout(i); });
    }
    OnCommand(IDC_MAIN_LOGIN, [this] { if (!login_.IsWindowVisible()) login_.ShowWindow(true); });
    OnCommand(IDC_MAIN_OPEN_ALL, [this] { video_->OpenAllCells(); });
    OnCommand(IDC_MAIN_CLOSE_ALL, [this] { video_->CloseAllCells(); });
    OnCommand(IDC_MAIN_RECORD, [this] { OnRecord(); });
    OnCommand(IDC_MAIN_SNAPSHOT, [this] { OnSnapshot(); });
    OnCommand(IDC_MAIN_PTZ, [this] { if (!ptz_.IsWindowVisible()) ptz_.ShowWindow(true); });
    OnCommand(IDC_MAIN_STORAGE, [this] { storage_.DoModal(Window()); });
    OnCommand(IDC_MAIN_PLAYBACK, [this] { if (!playback_.IsWindowVisible()) playback_.ShowWindow(true); });

    wxRect treeArea = TakePlaceholder(*this, IDC_MAIN_DEVICE_TREE, wxRect(4, 70, 192, 264));
    parts_.devices = new CDeviceTree(w, wxID_ANY, treeArea.GetPosition(), treeArea.GetSize(), parts_);
    parts_.devices->SetName(plat::mfc::ControlName(IDC_MAIN_DEVICE_TREE));
    parts_.devices->Init();

    layout_ = 1;
    CheckLayoutButton(layout_);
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
        plat::mfc::AfxMessageBox(IDS_TOO_MANY_CELLS);
        CheckLayoutButton(layout_);
        return;
    }
    if (Client().SetLayout(n * n, cellMap_.data()) != 0) {
        plat::mfc::AfxMessageBox(IDS_TOO_MANY_CELLS);
        CheckLayoutButton(layout_);
        return;
    }
    layout_ = index;
    CheckLayoutButton(layout_);
    video_->SetGrid(n);
    video_->Refresh(false);
}

void CViewerMainDlg::CheckLayoutButton(int index) {
    SetRadioIndex({kLayouts[0].control, kLayouts[1].control, kLayouts[2].control, kLayouts[3].control}, index);
}

void CViewerMainDlg::OnRecord() {
    int selected = video_->GetSelectedCell();
    const CellInfo* cell = video_->GetCell(selected);
    if (cell->state != CELL_SHOWING) return;
    if (cell->mode == MODE_LIVE && parts_.devices) parts_.devices->DoCellAction(selected, CELL_ACTION_RECORD);
    if (cell->mode == MODE_PLAYBACK && parts_.records) parts_.records->DoCellAction(selected, CELL_ACTION_RECORD);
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
        plat::mfc::AfxMessageBox(IDS_NO_STORAGE_FOLDER);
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
    parts_.video = nullptr;
    parts_.devices = nullptr;
    parts_.records = nullptr;
}

}  // namespace kvlie
