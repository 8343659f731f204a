#pragma once
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kvlie/ClientApi.h"
#include "kvlie/ViewerLogic.h"
#include "kvlres/ResourceIds.h"
#include "plat/FrameExchange.h"
#include "plat/wx/BgrxPainter.h"
#include "plat/wx/WindowPresenter.h"
#include "plat/mfc/BitmapButton.h"
#include "plat/mfc/Dialog.h"
#include "plat/mfc/Profile.h"

namespace kvlie {

class CVideoWnd;
class CLoginDlg;
class CStorageDlg;
class CDeviceTree;
class CRecordTree;
class CPlaybackDlg;
class CPtzDlg;

// Process-wide state of the one control per process.
extern int g_nNorm;
extern std::string g_strStoragePath;
extern int g_nCellCount;

// The viewer's parts that work with one another, as the main dialog creates them: each part is
// handed these at its construction and reaches the others it names through them. The windows
// are there while the main dialog's window is (null before it is created and once it is gone).
struct ViewerParts {
    CVideoWnd* video = nullptr;
    CDeviceTree* devices = nullptr;
    CRecordTree* records = nullptr;
    CPlaybackDlg* playback = nullptr;
    CPtzDlg* ptz = nullptr;
};

// Commands of the menus the trees and the video window pop up.
inline constexpr int ID_DEVICE_CLOSE = 1000;
inline constexpr int ID_DEVICE_PLAYBACK = 1001;  // the camera into the playback panel, shown
inline constexpr int ID_DEVICE_OPEN = 1002;
inline constexpr int ID_DEVICE_RECORD = 1003;
inline constexpr int ID_RECORD_OPEN = 1005;
inline constexpr int ID_RECORD_CLOSE = 1006;
inline constexpr int ID_RECORD_RECORD = 1007;
inline constexpr int ID_CELL_STOP_RECORD = 1010;
inline constexpr int ID_CELL_CLOSE = 1011;
inline constexpr int ID_CELL_RECORD = 1012;
inline constexpr int ID_CELL_LABELS = 1013;  // shows or hides the cell's labels

// The viewer's profile KvlIE.INI: KVLIE_PROFILE, else ~/.config/KvlIE/KvlIE.INI.
plat::mfc::ProfileFile& Profile();
// The storage folder when none is set: the user's pictures folder, else the home folder.
std::string DefaultStoragePath();
// The profile's Storage/Path, or the default folder when it is missing or empty.
std::string ProfileStoragePath();
// The folder exists (recording and snapshots test it first).
bool FolderExists(const std::string& folder);
// Pause between cell actions, so the station sees one request at a time; tests set 0.
void PauseBetweenCells();
void SetCellPauseMs(int ms);
// The rectangle of a template's placeholder control (a custom control, found by its id),
// which is then hidden so that the window built in its place shows; fallback when it is missing.
wxRect TakePlaceholder(const plat::mfc::CDialog& dialog, int controlId, const wxRect& fallback);

// The window the display engine draws into: keeps each cell's state, selects cells, zooms,
// offers the cell menu, closes ended playbacks once a second and draws the cell labels.
class CVideoWnd : public wxWindow, public plat::VideoWindow {
public:
    // Cell actions go to the device tree (live cells) or the record tree (playbacks); a newly
    // selected cell is told to the PTZ panel.
    explicit CVideoWnd(const ViewerParts& parts);
    ~CVideoWnd() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    int GetSelectedCell() const { return selected_; }
    // Cells are read freely on the GUI thread, which alone changes them; every change goes
    // through SetCell, under the lock the drawing callback reads them under.
    const CellInfo* GetCell(int index) const;
    const CellInfo* FindCellByTreeItem(void* item) const;
    void SetCell(int index, const CellInfo& info);
    void SetDvrName(uint32_t address, const std::string& name);
    // The cells showing the station say, once empty, that its link was lost (two lines), until
    // they show something again or the link is back.
    void NoteLostStation(uint32_t address, const std::string& first, const std::string& second);
    void ClearLostNotes(uint32_t address);
    const CellNote& Note(int index) const { return notes_[static_cast<size_t>(std::clamp(index, 0, MAX_VIEW_CELLS - 1))]; }
    std::string GetDvrName(uint32_t address) const;
    void EnableTimer(bool on);
    void SetGrid(int grid);
    int Grid() const { return grid_; }
    bool Zoomed() const { return zoomed_; }
    void SelectCell(int x, int y);
    void ToggleZoom();
    void OpenAllCells();
    // pause: the pause between cells a station under load needs; none for a lost station.
    void CloseAllCells(bool pause = true);
    // Closes the cells that show the station's live video or recordings, without pauses.
    void CloseCellsOf(uint32_t address);
    void OneSecondPass();
    void RunCellCommand(int command);  // ID_CELL_STOP_RECORD..ID_CELL_LABELS
    bool LabelShown(int cell) const { return labels_[static_cast<size_t>(cell)] != 0; }
    void ResetZoom();
    // Draws the labels and frames; called through the display engine's drawing callback.
    void DrawOsd(plat::Dc* dc, const plat::Rect* rect);
    static void OsdDrawCallback(void* context, plat::Dc* dc, const plat::Rect* rect);

    // plat::VideoWindow
    plat::Size ClientSize() const override;
    plat::Size ScreenSize() const override;
    void PresentFrame(const plat::PresentedFrame& frame) override;
    void OverlayChanged(const plat::OverlayFrame& frame) override;
    plat::FrameCanvas BeginDirectFrame(plat::Size size) override;
    void EndDirectFrame(bool show) override;

    // Paints so far: on paint events and of frames painted as they came (tests).
    uint64_t Paints() const { return paints_; }
    // Frames the render thread composed in the presenter's image and put straight (tests).
    uint64_t FramesPutStraight() const { return direct_.Frames(); }

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnLeftDouble(wxMouseEvent&);
    void OnRightDown(wxMouseEvent&);
    void OnContextMenu(wxContextMenuEvent&);
    void DoCellAction(int cell, int action);
    // Closes an open cell through the tree that opened it.
    void CloseCell(int index);
    // Local recordings that failed have stopped: their cells show it, and the user is told.
    void TellRecordFaults();
    void ComposeInto(std::vector<uint8_t>& pixels, int& width, int& height);
    // The newest frame when it alone makes the window's picture (a whole direct frame of the
    // client's size, nothing drawn or keyed over it); null otherwise.
    const plat::FrameBuffer* WholeFrame();
    // Render thread: posts a repaint unless one is pending.
    void RequestRepaint();
    // GUI thread: the newest state painted now, or a repaint asked for when it cannot be.
    void PaintNewest();
    static int PaintNewestFromLoop(void* window);
    // GUI thread, outside a paint event: the pixels put straight onto the window, through the
    // presenter once it is bound (binding it once the window is shown); false when they cannot be.
    bool PaintStraight(const uint8_t* bgrx, int width, int height);
    void Paint(wxDC& dc);

    const ViewerParts& parts_;
    int zoomed_ = 0;
    int selected_ = 0;
    int grid_ = 2;
    std::array<CellInfo, MAX_VIEW_CELLS> cells_;
    std::array<CellNote, MAX_VIEW_CELLS> notes_;
    StationNames names_;
    std::array<int, MAX_VIEW_CELLS> labels_;
    wxTimer timer_;
    std::vector<wxString> faultsToTell_;
    bool telling_ = false;  // a fault's box is up; the timer runs on meanwhile
    mutable std::mutex stateLock_;  // the drawing callback may run on the render thread
    OsdTexts osdTexts_;              // the drawing callback's only, which the engine lock serialises
    plat::PresentedFrames updates_;  // what the render thread presented, in persistent buffers
    plat::RepaintLatch repaintLatch_;  // one repaint posted at a time
    std::atomic<bool> paintsStraight_{false};  // repaints are calls of the toolkit's main loop
    std::vector<uint8_t> layer_;     // the composed window, reused by every paint
    plat::OverlayComposer composer_;
    plat::wx::BgrxPainter painter_;
    // Once the window is shown and bound to it, the render thread composes every frame in the
    // presenter's image and puts it itself; the GUI thread only puts it again when exposed.
    plat::wx::WindowPresenter presenter_{"video window"};
    plat::wx::DirectFrames direct_;
    bool composingDirect_ = false;  // render thread: the frame begun is in the presenter's image
    uint64_t paints_ = 0;  // GUI thread only
};

// Logged-in stations with one camera item per channel.
class CDeviceTree : public wxTreeCtrl {
public:
    // Works on the video window's cells, lets go of the PTZ panel's keys held on a closing cell
    // and hands a clicked camera to the playback panel.
    CDeviceTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const ViewerParts& parts);
    void Init();
    void AddDvr(uint32_t address, const std::string& hostText);
    void DoCellAction(int cell, int action);
    wxTreeItemId GetSelectedDvr() const;
    // Tells of each station whose link was lost, is back, or was replaced by a login again.
    void CheckLinks();
    // Interaction entry points (mouse handlers call these; tests too).
    void OnCameraClick(const wxTreeItemId& item);
    void OnCameraDoubleClick(const wxTreeItemId& item);
    void RunMenuCommand(const wxTreeItemId& item, int command);  // ID_DEVICE_CLOSE..ID_DEVICE_RECORD
    bool IsCamera(const wxTreeItemId& item) const;
    uint32_t StationAddress(const wxTreeItemId& station) const;

private:
    void OnLeftDown(wxMouseEvent&);
    void OnActivated(wxTreeEvent&);
    void OnRightClick(wxTreeEvent&);
    // What CheckLinks found, said in the tree, the cells and on standard error.
    void ShowLost(const wxTreeItemId& station);
    void ShowBack(const wxTreeItemId& station);
    void ShowDropped(const wxTreeItemId& station);
    const ViewerParts& parts_;
    std::recursive_mutex lock_;
    wxTreeItemId root_;
};

// Searched days, hours and recordings of the stations' cameras.
class CRecordTree : public wxTreeCtrl {
public:
    // Plays recordings in the video window's cells.
    CRecordTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const ViewerParts& parts);
    void Init();
    void Search(const ::SYSTEMTIME& day, int channel, uint32_t address, const std::string& stationText);
    void LoadHour(const wxTreeItemId& hourItem);
    void DoCellAction(int cell, int action);
    void OnItemDoubleClick(const wxTreeItemId& item);
    void RunMenuCommand(const wxTreeItemId& item, int command);  // ID_RECORD_OPEN..ID_RECORD_RECORD
    void Remove(const wxTreeItemId& item);
    int Level(const wxTreeItemId& item) const;

private:
    struct SearchRecord {
        int used = 0;
        ::SYSTEMTIME day{};
        int channel = 0;
        uint32_t address = 0;
    };
    int IndexOf(const wxTreeItemId& item) const;
    wxTreeItemId Insert(const wxTreeItemId& parent, const wxString& text, int image, int level, int index);
    // A search made again: the hours and the fetched hours' recordings the station has added
    // since are added to its day item.
    void SearchAgain(int record);
    void AddNewHours(const wxTreeItemId& dayItem);
    void AddNewRecordings(const wxTreeItemId& hourItem);
    void CloseCellsWhere(const std::function<bool(const CellInfo&)>& match);
    const ViewerParts& parts_;
    std::recursive_mutex lock_;
    wxTreeItemId root_;
    std::array<SearchRecord, 16> searches_;
    std::array<uint32_t, 16> stations_{};
};

class CLoginDlg : public plat::mfc::CDialog {
public:
    // A station logged in joins the device tree, and its name the video window's labels.
    explicit CLoginDlg(const ViewerParts& parts) : CDialog(kvlres::IDD_LOGIN), parts_(parts) {}
    std::string m_strPageUrl;
    std::string ddnsServer;
    std::string ddnsDomain;
    void OnOK() override;
    void OnCancel() override { ShowWindow(false); }

    // The main dialog's keyboard hook: while on, keys pressed in the panel get dialog
    // navigation (Tab and Shift+Tab move between the fields and buttons, Enter presses the
    // focused button or OK, Escape cancels), and no key pressed in the panel reaches the host.
    void RouteKeys(bool on);
    bool RoutingKeys() const { return routing_; }
    // Runs a dialog key pressed in window from; false when the key is not one.
    bool HandleDialogKey(wxWindow* from, int keyCode, bool shift);
    // The control Tab (or Shift+Tab when back) moves to from from, in tab order, wrapping.
    wxWindow* NextControl(wxWindow* from, bool back) const;

protected:
    bool OnInitDialog() override;

private:
    void OnDialogKey(wxKeyEvent& e);
    const ViewerParts& parts_;
    bool routing_ = false;
};

class CPlaybackDlg : public plat::mfc::CDialog {
public:
    // Holds the record tree, which it hands the parts.
    explicit CPlaybackDlg(const ViewerParts& parts) : CDialog(kvlres::IDD_PLAYBACK), parts_(parts) {}
    void SetCamera(uint32_t address, int camera, const wxString& cameraText, const wxString& stationText);
    void OnSearch();
    void OnRemove();
    CRecordTree* Tree() const { return tree_; }

protected:
    bool OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }

private:
    const ViewerParts& parts_;
    CRecordTree* tree_ = nullptr;
    uint32_t address_ = 0;
    int camera_ = 0;
};

class CImageButton;
class CPtzDlg : public plat::mfc::CDialog {
public:
    // Steers the camera of the video window's selected cell.
    explicit CPtzDlg(const ViewerParts& parts);
    ~CPtzDlg() override;
    void UpdateForCell();
    bool CanControl() const;
    PtzLogic& Logic() { return logic_; }
    CImageButton* Toggle(int control) const;

protected:
    bool OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }

private:
    const ViewerParts& parts_;
    PtzLogic logic_;
    std::vector<plat::mfc::CBitmapButton> hold_;
    std::vector<CImageButton*> toggles_;
};

class CSetupDlg : public plat::mfc::CDialog {
public:
    CSetupDlg() : CDialog(kvlres::IDD_SETUP) {}
    int standard = -1;
    int dontShow = 0;
    int display = -1;
    void OnOK() override;

protected:
    bool OnInitDialog() override;
};

class CStorageDlg : public plat::mfc::CDialog {
public:
    CStorageDlg() : CDialog(kvlres::IDD_STORAGE) {}
    void OnOK() override;
    void OnBrowse();

protected:
    bool OnInitDialog() override;
};

// Creates every other part of the viewer and hands each the parts it works with.
class CViewerMainDlg : public plat::mfc::CDialog {
public:
    CViewerMainDlg();
    CVideoWnd& VideoWnd() { return *video_; }
    CDeviceTree& DeviceTree() { return *parts_.devices; }
    CLoginDlg& LoginDlg() { return login_; }
    CPlaybackDlg& PlaybackDlg() { return playback_; }
    CPtzDlg& PtzDlg() { return ptz_; }
    CStorageDlg& StorageDlg() { return storage_; }
    const int* CellMap() const { return cellMap_.data(); }
    void OnLayout(int index);
    void OnRecord();
    void OnSnapshot();
    int LayoutIndex() const { return layout_; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    void CheckLayoutButton(int index);
    ViewerParts parts_;
    int layout_ = -1;
    CStorageDlg storage_;
    CLoginDlg login_;
    CVideoWnd* video_ = nullptr;
    CPlaybackDlg playback_;
    CPtzDlg ptz_;
    std::array<int, 25> cellMap_;
    std::array<plat::mfc::CBitmapButton, 8> buttons_;
};

}  // namespace kvlie
