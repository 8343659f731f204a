/*
 * Shows video cells in one window and routes mouse, menu and timer input to the panels that own
 * the cells. Frames and overlays arrive through PresentFrame, OverlayChanged or a BeginDirectFrame
 * and EndDirectFrame pair. Unless a frame goes directly through the presenter, RequestRepaint
 * merges such arrivals into a queued call of PaintNewest, which puts the newest frame as it is or
 * composes it with the overlay first. Cell commands go through DoCellAction, which picks the live
 * or playback panel by the cell's mode. stateLock_ covers changes to the cells, notes, labels,
 * names, grid, selection and zoom, which DrawOsd copies before it draws.
 */
#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <cstdio>
#include <cstring>

#include "kvlie/Viewer.h"
#include "plat/ToolkitSymbol.h"
#include "plat/mfc/MessageBox.h"
#include "plat/mfc/Resources.h"
#include "plat/wx/Colour.h"

namespace kvlie {

using namespace kvlres;

namespace {
// Given both to timer_ and to the Bind in Create; if the two differed, OneSecondPass would not
// run.
constexpr int kTimerId = 2000;

// The toolkit's main loop, reached directly: a frame's repaint is a call of the loop's own, so
// the GUI thread wakes for it alone, where a call queued with the GUI library would also make it
// send idle events through every window of the viewer after each frame.
struct MainLoopCalls {
    // Plain C types stand in for the toolkit's own: its boolean is an int, and a callback that
    // returns 0 is taken off the loop after that run.
    unsigned (*idleAdd)(int priority, int (*function)(void*), void* data, void (*notify)(void*)) = nullptr;
    int (*removeByData)(void* data) = nullptr;
    // Both are needed: a repaint queued with idleAdd could not be withdrawn by the destructor
    // without removeByData.
    bool Found() const { return idleAdd && removeByData; }
};

// The lookup runs once, on the first call, and the language makes that first call correct from
// whichever thread it comes.
const MainLoopCalls& MainLoop() {
    static const MainLoopCalls calls = [] {
        MainLoopCalls c;
        plat::FindToolkitSymbol(c.idleAdd, "g_idle_add_full");
        plat::FindToolkitSymbol(c.removeByData, "g_source_remove_by_user_data");
        return c;
    }();
    return calls;
}

// Ahead of idle work and with the toolkit's own redraws (its redraw priority), after input.
constexpr int kRepaintPriority = 100 + 20;

}  // namespace

CVideoWnd::CVideoWnd(const ViewerParts& parts) : parts_(parts), timer_(this, kTimerId) {
    labels_.fill(1);
    // A cell's cellIndex equals its place in the array from here on; SetCell restores this after
    // each copy.
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) cells_[static_cast<size_t>(i)].cellIndex = i;
}

CVideoWnd::~CVideoWnd() {
    // No frame goes through the presenter once the window is gone.
    direct_.Set(nullptr);
    // A repaint still waiting in the loop must not reach a window that is gone.
    if (MainLoop().Found()) MainLoop().removeByData(this);
}

bool CVideoWnd::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);  // the display engine paints; nothing is erased
    // A resize invalidates the whole window and not just the uncovered strip, because the picture
    // is composed for the full client size.
    if (!wxWindow::Create(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS, "MyDisplay")) return false;
    SetBackgroundColour(plat::wx::ColourOf(plat::kStandardColourKey));
    // Set once, so the device context of every paint takes them as they are instead of asking
    // the theme for the defaults each time (the labels are drawn with fonts of their own).
    SetFont(GetFont());
    SetForegroundColour(GetForegroundColour());
    Bind(wxEVT_PAINT, &CVideoWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CVideoWnd::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CVideoWnd::OnLeftDouble, this);
    Bind(wxEVT_RIGHT_DOWN, &CVideoWnd::OnRightDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CVideoWnd::OnContextMenu, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OneSecondPass(); }, kTimerId);
    // Binds a range of ids, so a new cell command reaches RunCellCommand only if its id lies
    // between these two.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { RunCellCommand(e.GetId()); }, ID_CELL_STOP_RECORD, ID_CELL_LABELS);
    return true;
}

// The pointer leads into cells_ itself, so a later SetCell changes what the caller sees through
// it. Null means the index is out of range.
const CellInfo* CVideoWnd::GetCell(int index) const {
    if (index < 0 || index >= MAX_VIEW_CELLS) return nullptr;
    return &cells_[static_cast<size_t>(index)];
}

const CellInfo* CVideoWnd::FindCellByTreeItem(void* item) const {
    // A null item matches nothing; without that test it would find the first cell that has no tree
    // item.
    for (const auto& cell : cells_)
        if (item && cell.treeItem == item) return &cell;
    return nullptr;
}

// Replaces the whole record, so callers that change one field copy the cell first, as OpenAllCells
// does. An index out of range is ignored.
void CVideoWnd::SetCell(int index, const CellInfo& info) {
    if (index < 0 || index >= MAX_VIEW_CELLS) return;
    std::lock_guard<std::mutex> guard(stateLock_);
    CellInfo& cell = cells_[static_cast<size_t>(index)];
    cell = info;
    // Info copied from another cell would otherwise bring that cell's index along.
    cell.cellIndex = index;
    // A cell put to use drops its lost-station note, while one being emptied keeps it, so DrawOsd
    // still has the text after the close.
    if (info.state != CELL_EMPTY) notes_[static_cast<size_t>(index)] = {};
}

// Matches cells that are still in use, so it has to run before the station's cells are emptied.
void CVideoWnd::NoteLostStation(uint32_t address, const std::string& first, const std::string& second) {
    std::lock_guard<std::mutex> guard(stateLock_);
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].state != CELL_EMPTY && cells_[i].address == address) notes_[i] = {address, first, second};
}

void CVideoWnd::ClearLostNotes(uint32_t address) {
    std::lock_guard<std::mutex> guard(stateLock_);
    for (auto& note : notes_)
        if (note.address == address) note = {};
}

void CVideoWnd::ResetZoom() {
    std::lock_guard<std::mutex> guard(stateLock_);
    zoomed_ = 0;
}

void CVideoWnd::SetDvrName(uint32_t address, const std::string& name) {
    std::lock_guard<std::mutex> guard(stateLock_);
    names_.Set(address, name);
}

std::string CVideoWnd::GetDvrName(uint32_t address) const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return names_.Get(address);
}

void CVideoWnd::EnableTimer(bool on) {
    if (on) {
        timer_.Start(1000);
    } else {
        timer_.Stop();
    }
}

// Limits the grid to 1 to 4 cells a side, so 6 becomes 4, a grid of 16. The zoom flag is dropped
// as well; no layout is sent to the client from here.
void CVideoWnd::SetGrid(int grid) {
    std::lock_guard<std::mutex> guard(stateLock_);
    grid_ = std::clamp(grid, 1, 4);
    zoomed_ = 0;
}

void CVideoWnd::SelectCell(int x, int y) {
    wxSize size = GetSize();
    int cell = CellAt(x, y, size.x, size.y, grid_);
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        selected_ = cell;
    }
    // Called after the lock is released: stateLock_ is not recursive, so a call back into a method
    // that takes it, such as GetDvrName, would hang.
    if (parts_.ptz) parts_.ptz->UpdateForCell();
    Refresh(false);
}

// Sends the client a layout of one cell mapped to the selected one, or the full grid again: a
// grid_ of 3 gives 9 cells. The flag follows the layout call, and DrawOsd reads it to match.
void CVideoWnd::ToggleZoom() {
    const bool zoom = !zoomed_;
    if (zoom) {
        auto map = ZoomMap(selected_);
        Client().SetLayout(1, map.data());
    } else {
        auto map = IdentityMap();
        Client().SetLayout(grid_ * grid_, map.data());
    }
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        zoomed_ = zoom ? 1 : 0;
    }
    Refresh(false);
}

void CVideoWnd::OnLeftDown(wxMouseEvent& e) {
    // While zoomed, one cell fills the window, and CellAt would still divide it by the grid and
    // pick a wrong cell.
    if (!zoomed_) SelectCell(e.GetX(), e.GetY());
    e.Skip();
}

// The first press of the double click has already gone through OnLeftDown, so the zoom applies to
// the cell under the mouse.
void CVideoWnd::OnLeftDouble(wxMouseEvent&) { ToggleZoom(); }

// Selects before raising the menu, because OnContextMenu and the commands act on selected_. The
// event carries screen coordinates, as the library's own context menu events do.
void CVideoWnd::OnRightDown(wxMouseEvent& e) {
    if (!zoomed_) SelectCell(e.GetX(), e.GetY());
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(), ClientToScreen(e.GetPosition()));
    menu.SetEventObject(this);
    ProcessWindowEvent(menu);
}

void CVideoWnd::OnContextMenu(wxContextMenuEvent& e) {
    const CellInfo& cell = cells_[static_cast<size_t>(selected_)];
    if (cell.state != CELL_SHOWING && cell.state != CELL_RECORDING) return;
    wxMenu menu;
    menu.Append(ID_CELL_RECORD, plat::mfc::LoadString(IDS_MENU_RECORD));
    menu.Append(ID_CELL_STOP_RECORD, plat::mfc::LoadString(IDS_MENU_STOP_RECORD));
    menu.Append(ID_CELL_CLOSE, plat::mfc::LoadString(IDS_MENU_CLOSE));
    menu.Append(ID_CELL_LABELS,
                plat::mfc::LoadString(labels_[static_cast<size_t>(selected_)] ? IDS_MENU_HIDE_LABELS : IDS_MENU_SHOW_LABELS));
    // Recording and stopping exclude each other: a showing cell cannot stop a recording, and a
    // recording one cannot start another.
    menu.Enable(cell.state == CELL_SHOWING ? ID_CELL_STOP_RECORD : ID_CELL_RECORD, false);
    // A menu asked for from the keyboard has no position; the default value must pass through
    // unconverted so that PopupMenu chooses the place.
    wxPoint at = e.GetPosition() == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(e.GetPosition());
    PopupMenu(&menu, at);
}

// The index is not checked, so it must be from 0 to MAX_VIEW_CELLS - 1. Nothing happens when the
// panel for the cell's mode is absent.
void CVideoWnd::DoCellAction(int cell, int action) {
    const CellInfo& info = cells_[static_cast<size_t>(cell)];
    if (info.mode == MODE_LIVE && parts_.devices) parts_.devices->DoCellAction(cell, action);
    if (info.mode == MODE_PLAYBACK && parts_.records) parts_.records->DoCellAction(cell, action);
}

void CVideoWnd::RunCellCommand(int command) {
    switch (command) {
        case ID_CELL_STOP_RECORD: DoCellAction(selected_, CELL_ACTION_STOP_RECORD); break;
        case ID_CELL_CLOSE: DoCellAction(selected_, CELL_ACTION_CLOSE); break;
        case ID_CELL_RECORD: DoCellAction(selected_, CELL_ACTION_RECORD); break;
        case ID_CELL_LABELS: {
            std::lock_guard<std::mutex> guard(stateLock_);
            // Flips between 1 and 0, under the lock because DrawOsd copies the labels.
            labels_[static_cast<size_t>(selected_)] ^= 1;
            break;
        }
        default: break;
    }
    Refresh(false);
}

void CVideoWnd::OneSecondPass() {
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) {
        const CellInfo& cell = cells_[static_cast<size_t>(i)];
        if (cell.mode != MODE_PLAYBACK || cell.state == CELL_EMPTY) continue;
        // Starts at 0, so a call that leaves it untouched counts as playback still running.
        int ended = 0;
        Client().IsPlaybackEnd(cell.cellIndex, &ended);
        if (ended && parts_.records) parts_.records->DoCellAction(i, CELL_ACTION_CLOSE);
    }
    if (parts_.devices) parts_.devices->CheckLinks();
    // Comes last because it can stay in a message box, which would hold up the playback and link
    // checks of this pass.
    TellRecordFaults();
}

// Collects new faults from the cells, stops their recordings, then shows the messages one by one.
// Cells are numbered from 1 for the user, so index 2 is reported as cell 3.
void CVideoWnd::TellRecordFaults() {
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) {
        int failed = 0;
        std::string path;
        if (Client().TakeRecordFault(i, &failed, &path) != 0 || !failed) continue;
        if (cells_[static_cast<size_t>(i)].state == CELL_RECORDING) DoCellAction(i, CELL_ACTION_STOP_RECORD);
        std::fprintf(stderr, "KvlIE: local recording of cell %d stopped: %s could not be written\n", i + 1, path.c_str());
        faultsToTell_.push_back(wxString::Format(plat::mfc::LoadString(IDS_RECORD_FAULT), i + 1, wxString::FromUTF8(path)));
    }
    // The message box runs an event loop, so the timer can enter here again while one is open.
    // That inner call only adds to the queue; the outer loop shows its messages after the current
    // box closes.
    if (telling_) return;
    telling_ = true;
    while (!faultsToTell_.empty()) {
        // Copied and erased before the box opens, since the queue may grow meanwhile and a
        // reference into it could become invalid.
        const wxString text = faultsToTell_.front();
        faultsToTell_.erase(faultsToTell_.begin());
        plat::mfc::AfxMessageBox(IDS_RECORD_FAULT, text, plat::mfc::MB_OK);
    }
    telling_ = false;
}

// Opens the selected station's cameras in tree order, the first in cell 0. It refuses to start
// unless the cells are all empty.
void CVideoWnd::OpenAllCells() {
    for (const auto& cell : cells_) {
        if (cell.state != CELL_EMPTY) {
            plat::mfc::AfxMessageBox(IDS_CLOSE_CELLS_FIRST);
            return;
        }
    }
    // With no device panel the item stays invalid and the next test returns, so parts_.devices is
    // not null in the loop.
    wxTreeItemId station = parts_.devices ? parts_.devices->GetSelectedDvr() : wxTreeItemId();
    if (!station.IsOk()) {
        plat::mfc::AfxMessageBox(IDS_SELECT_STATION);
        return;
    }
    wxTreeItemIdValue cookie;
    int handled = 0;
    // Stops at the end of the cameras or of the cells, whichever comes first: 6 cameras with
    // g_nCellCount at 4 open four.
    for (wxTreeItemId camera = parts_.devices->GetFirstChild(station, cookie);
         camera.IsOk() && handled < g_nCellCount && handled < MAX_VIEW_CELLS;
         camera = parts_.devices->GetNextChild(station, cookie), ++handled) {
        CellInfo cell = cells_[static_cast<size_t>(handled)];
        cell.treeItem = camera.GetID();
        // The cell gets its camera's tree item before the open action, which is passed only the
        // cell number.
        SetCell(handled, cell);
        parts_.devices->DoCellAction(handled, CELL_ACTION_OPEN);
        PauseBetweenCells();
        parts_.devices->Update();
    }
}

void CVideoWnd::CloseAllCells(bool pause) {
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) {
        if (cells_[static_cast<size_t>(i)].state == CELL_EMPTY) continue;
        CloseCell(i);
        if (pause) PauseBetweenCells();
    }
}

void CVideoWnd::CloseCellsOf(uint32_t address) {
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) {
        const CellInfo& cell = cells_[static_cast<size_t>(i)];
        if (cell.state != CELL_EMPTY && cell.address == address) CloseCell(i);
    }
}

// Leaves the record itself to the panel that owns the cell. The branches exclude each other, so a
// mode changed by the close does not lead to a second one.
void CVideoWnd::CloseCell(int index) {
    const CellInfo& cell = cells_[static_cast<size_t>(index)];
    if (cell.mode == MODE_LIVE && parts_.devices) {
        parts_.devices->DoCellAction(index, CELL_ACTION_CLOSE);
        parts_.devices->Update();
    } else if (cell.mode == MODE_PLAYBACK && parts_.records) {
        parts_.records->DoCellAction(index, CELL_ACTION_CLOSE);
        parts_.records->Update();
    }
}

// Takes a snapshot under the lock and draws from it afterwards, so slow text drawing does not hold
// up the GUI's changes and one picture does not mix old and new state.
void CVideoWnd::DrawOsd(plat::Dc* dc, const plat::Rect* rect) {
    if (!dc || !rect) return;
    OsdState state;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        state.cells = cells_;
        state.notes = notes_;
        state.labels = labels_;
        state.names = names_;
        state.grid = grid_;
        state.selected = selected_;
        state.zoomed = zoomed_ != 0;
    }
    static const std::string noVideo = plat::mfc::LoadString(IDS_NO_VIDEO).utf8_string();
    kvlie::DrawOsd(*dc, *rect, state,
                   [](int cell) {
                       ::SYSTEMTIME time{};
                       Client().GetFrameTime(cell, &time);
                       return time;
                   },
                   noVideo, &osdTexts_);
}

// The context must be the CVideoWnd pointer itself, since it is cast back without a check of its
// type; null is ignored.
void CVideoWnd::OsdDrawCallback(void* context, plat::Dc* dc, const plat::Rect* rect) {
    if (context) static_cast<CVideoWnd*>(context)->DrawOsd(dc, rect);
}

plat::Size CVideoWnd::ClientSize() const {
    wxSize size = GetClientSize();
    return {size.x, size.y};
}

plat::Size CVideoWnd::ScreenSize() const { return ClientSize(); }

void CVideoWnd::PresentFrame(const plat::PresentedFrame& frame) {
    if (updates_.Present(frame)) RequestRepaint();
}

void CVideoWnd::OverlayChanged(const plat::OverlayFrame& frame) {
    updates_.Overlay(frame);
    RequestRepaint();
}

// Chooses between the presenter and the buffered path, and composingDirect_ keeps the choice.
// EndDirectFrame must follow on the same path, even if PaintStraight enables the presenter in
// between.
plat::FrameCanvas CVideoWnd::BeginDirectFrame(plat::Size size) {
    if (plat::FrameCanvas canvas = direct_.Begin(size)) {
        composingDirect_ = true;
        return canvas;
    }
    return updates_.BeginDraw(size);
}

void CVideoWnd::EndDirectFrame(bool show) {
    if (composingDirect_) {
        // The frame always covers the whole window, so one of another size needs no repaint:
        // the window's own resize brings one.
        composingDirect_ = false;
        direct_.End(show);
        return;
    }
    if (updates_.EndDraw(show)) RequestRepaint();
}

void CVideoWnd::RequestRepaint() {
    // Frames coming faster than the window paints are shown newest first, one paint each time.
    if (!repaintLatch_.Ask()) return;
    // Set only when the loop's functions were found, so idleAdd is not null here. Both ways of
    // queueing may be used from another thread and run the paint on the GUI thread.
    if (paintsStraight_.load(std::memory_order_acquire)) {
        MainLoop().idleAdd(kRepaintPriority, &CVideoWnd::PaintNewestFromLoop, this, nullptr);
    } else {
        CallAfter([this] { PaintNewest(); });
    }
}

int CVideoWnd::PaintNewestFromLoop(void* window) {
    static_cast<CVideoWnd*>(window)->PaintNewest();
    return 0;  // once
}

void CVideoWnd::PaintNewest() {
    // Painted straight into the window: a repaint asked of the window system would also redraw
    // every window behind this one, for nothing, since this one covers them.
    bool painted = false;
    // A frame that fills the window is put from its own buffer, which spares the copy into layer_.
    if (const plat::FrameBuffer* frame = WholeFrame()) {
        painted = PaintStraight(frame->bgrx.data(), frame->width, frame->height);
    } else {
        int width = 0, height = 0;
        ComposeInto(layer_, width, height);
        painted = PaintStraight(layer_.data(), width, height);
    }
    if (painted) {
        ++paints_;
    } else {
        // Falls back to an ordinary paint event, which reaches Paint through OnPaint.
        Refresh(false);
    }
    // Frames go by the main loop's own calls once the window shows them: before the toolkit has
    // shown the window (which it does when idle), a frame put would be lost, and one that does
    // not change would never be put again.
    if (painted && MainLoop().Found() && IsShownOnScreen()) paintsStraight_.store(true, std::memory_order_release);
}

bool CVideoWnd::PaintStraight(const uint8_t* bgrx, int width, int height) {
    // Bound only once the toolkit shows the window: a frame put before would be lost, and the
    // render thread's frames that do not change would never be put again.
    if (IsShownOnScreen() && presenter_.Bind(*this) && presenter_.Put(bgrx, width, height, width * 4, 0, 0)) {
        direct_.Set(&presenter_);
        return true;
    }
    return painter_.PaintNow(*this, bgrx, width, height, width * 4, 0, 0);
}

void CVideoWnd::Paint(wxDC& dc) {
    ++paints_;
    // Once frames go straight into the window, the last one put is what the window shows.
    if (presenter_.PutLast()) return;
    if (const plat::FrameBuffer* frame = WholeFrame()) {
        painter_.Paint(dc, frame->bgrx.data(), frame->width, frame->height, frame->width * 4, 0, 0);
        return;
    }
    int width = 0, height = 0;
    ComposeInto(layer_, width, height);
    painter_.Paint(dc, layer_.data(), width, height, width * 4, 0, 0);
}

// Returns the latest frame if it can be shown as it is, otherwise null. An 800 by 600 window needs
// an 800 by 600 frame at 0, 0 with no drawing list and no visible overlay. The result points into
// updates_ and is not a copy.
const plat::FrameBuffer* CVideoWnd::WholeFrame() {
    const wxSize size = GetClientSize();
    // Released before the frame is read: one that arrives in between then asks for another paint.
    // The other way round, its request would be refused and its picture missed.
    repaintLatch_.Taken();
    const plat::FrameBuffer& frame = updates_.LatestFrame();
    const plat::OverlayBuffer& overlay = updates_.LatestOverlay();
    const bool whole = frame.width == size.x && frame.height == size.y && frame.destination.left == 0 &&
                       frame.destination.top == 0 && frame.drawing.empty();
    return whole && !(overlay.frame.shown && overlay.frame.yv12) ? &frame : nullptr;
}

// Builds the picture from the bottom up: colour key, frame, the frame's drawing list, then the
// overlay.
void CVideoWnd::ComposeInto(std::vector<uint8_t>& pixels, int& width, int& height) {
    wxSize size = GetClientSize();
    // At least one pixel each way, so the buffer is never empty while the window has no size.
    width = std::max(size.x, 1);
    height = std::max(size.y, 1);
    pixels.resize(static_cast<size_t>(width) * height * 4);
    // The window's own background: the colour key.
    uint32_t* background = reinterpret_cast<uint32_t*>(pixels.data());
    std::fill(background, background + static_cast<size_t>(width) * height, plat::PixelOf(plat::kStandardColourKey));
    // Done again because newer frames may have come since WholeFrame, and the ones read below
    // include them.
    repaintLatch_.Taken();
    const plat::FrameBuffer& frame = updates_.LatestFrame();
    int dx = frame.destination.left, dy = frame.destination.top;
    for (int y = 0; y < frame.height && y + dy < height; ++y) {
        // Rows above the window are skipped: with a top of -20, frame row 20 is the first copied
        // and lands on row 0.
        if (y + dy < 0) continue;
        // Cuts the row at the right edge: a frame 100 wide at left 600 in a window 640 wide gives
        // 40 pixels.
        int count = std::min(frame.width, width - dx);
        if (count <= 0 || dx < 0) break;
        std::memcpy(pixels.data() + (static_cast<size_t>(y + dy) * width + dx) * 4,
                    frame.bgrx.data() + static_cast<size_t>(y) * frame.width * 4, static_cast<size_t>(count) * 4);
    }
    plat::ReplayDisplayList(frame.drawing, pixels.data(), width * 4, width, height, dx, dy);
    const plat::OverlayBuffer& overlay = updates_.LatestOverlay();
    // Composed last, over finished pixels, and only when it is shown and has picture data.
    if (overlay.frame.shown && overlay.frame.yv12)
        composer_.Compose(overlay.frame, pixels.data(), width * 4, {width, height});
}

void CVideoWnd::OnPaint(wxPaintEvent&) {
    // Needed even when the presenter does the painting: the library requires a paint context in
    // each paint handler, or the area may stay marked for repainting.
    wxPaintDC dc(this);
    Paint(dc);
}

}  // namespace kvlie
