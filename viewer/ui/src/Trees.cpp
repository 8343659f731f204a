/*
 * Drives the video cells from two trees: one of stations and cameras for live pictures, one of
 * searched days, hours and recordings for playback. A double-click or menu command ends in that
 * tree's DoCellAction, which calls the client library, changes a copy of the cell and hands it
 * back to the video window. Cells and items are tied by the item id in the cell's treeItem, so the
 * record tree closes cells before it deletes their items. CheckLinks shows the stations' lost and
 * regained links, and Search fills the record tree, whose hours load their recordings when first
 * opened.
 */
#include <wx/imaglist.h>
#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "kvlie/Viewer.h"
#include "plat/mfc/MessageBox.h"
#include "plat/mfc/Resources.h"

namespace kvlie {

using namespace kvlres;

namespace {

// The trees' steps per level: narrow, so that a searched day ("Cam01:2026-12-16") and a
// recording, three and four levels down, stand whole in the panel's narrow tree.
constexpr unsigned kTreeIndent = 6;

// The tree owns this object and deletes it with its item. In the device tree the value is a
// station's address; in the record tree it packs an index and a level, see Level and IndexOf.
struct ItemData : wxTreeItemData {
    explicit ItemData(uint32_t v, wxString host = {}) : value(v), hostText(std::move(host)) {}
    uint32_t value;
    wxString hostText;  // a station's host as typed at login; its item's text may say more
    uint32_t reconnects = 0;  // a station's logins again by itself, as of the last look at its link
};

// The texts of an item's children.
std::set<wxString> ChildTexts(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    std::set<wxString> texts;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie))
        texts.insert(tree.GetItemText(child));
    return texts;
}

// The cast relies on both trees giving their items ItemData and no other type. An invalid item
// yields 0, which the record tree reads as level 0, the root's level.
uint32_t DataOf(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    auto* data = item.IsOk() ? static_cast<ItemData*>(tree.GetItemData(item)) : nullptr;
    return data ? data->value : 0;
}

wxString HostTextOf(const wxTreeCtrl& tree, const wxTreeItemId& station) {
    auto* data = station.IsOk() ? static_cast<ItemData*>(tree.GetItemData(station)) : nullptr;
    return data ? data->hostText : wxString();
}

// The caller hands the list to AssignImageList, which makes the tree its owner.
wxImageList* IconList(std::initializer_list<int> ids) {
    auto* list = new wxImageList(16, 16, true);
    for (int id : ids) {
        wxIcon icon = plat::mfc::LoadIcon(id);
        if (icon.IsOk()) {
            list->Add(icon);
        } else {
            // A blank picture stands in for an icon that does not load, so the later icons keep
            // their numbers.
            list->Add(wxBitmap(16, 16));
        }
    }
    return list;
}

// Channel from a camera item's "Cam%02d" text, 0-based.
// An item's picture, the same whether it is selected or not (the state it shows matters more
// than the selection, which the tree marks by itself).
void ShowImage(wxTreeCtrl& tree, const wxTreeItemId& item, int image) {
    tree.SetItemImage(item, image);
    tree.SetItemImage(item, image, wxTreeItemIcon_Selected);
}

// "Cam05" loses its first three characters, "05" reads as 5, and the channel is 4. A text without
// a number there gives -1.
int CameraChannel(const wxString& text) { return std::atoi(text.Mid(3).utf8_str().data()) - 1; }

// Tells the user itself when it fails, so callers just return. A path of 260 bytes or more is
// refused with the same message as a missing folder.
bool StoragePathReady() {
    if (FolderExists(g_strStoragePath) && g_strStoragePath.size() < 260) return true;
    plat::mfc::AfxMessageBox(IDS_NO_STORAGE_FOLDER);
    return false;
}

}  // namespace

// ---- device tree -------------------------------------------------------------------------

CDeviceTree::CDeviceTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         const ViewerParts& parts)
    : wxTreeCtrl(parent, id, pos, size, wxTR_DEFAULT_STYLE | wxTR_SINGLE | wxTR_HAS_VARIABLE_ROW_HEIGHT),
      parts_(parts) {
    Bind(wxEVT_LEFT_DOWN, &CDeviceTree::OnLeftDown, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CDeviceTree::OnActivated, this);
    Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, &CDeviceTree::OnRightClick, this);
}

// The items' image numbers are positions in this list: 0 root, 1 station, 2 idle camera, 3 shown,
// 4 recording, 5 lost station. Number 5 is also state, because CheckLinks reads it back to learn
// whether a loss has already been shown. Reordering the list therefore changes more than the
// looks.
void CDeviceTree::Init() {
    // In the order of the images the items show.
    AssignImageList(IconList({IDI_DEVICES_ROOT, IDI_STATION, IDI_IDLE, IDI_SHOWN, IDI_RECORDING, IDI_STATION_LOST}));
    SetIndent(kTreeIndent);
    SetBackgroundColour(wxColour(210, 212, 212));
    root_ = AddRoot(plat::mfc::LoadString(IDS_STATIONS_ROOT), 0, 0, new ItemData(0));
}

bool CDeviceTree::IsCamera(const wxTreeItemId& item) const {
    // Told apart by level: a camera's parent is a station, whose parent is the root.
    if (!item.IsOk() || item == root_) return false;
    wxTreeItemId parent = GetItemParent(item);
    return parent.IsOk() && parent != root_;
}

uint32_t CDeviceTree::StationAddress(const wxTreeItemId& station) const { return DataOf(*this, station); }

// Adds a station that is already logged in, with one item for each channel. A count of 0 leaves it
// listed without cameras.
void CDeviceTree::AddDvr(uint32_t address, const std::string& hostText) {
    int count = 0;
    Client().GetChannelCount(address, &count);
    count = std::clamp(count, 0, 32);  // the station's own maximum
    const wxString host = wxString::FromUTF8(hostText);
    auto* data = new ItemData(address, host);
    // The logins counted so far are the starting point, so that CheckLinks reports only those that
    // come later.
    Client().GetReconnectCount(address, &data->reconnects);
    wxTreeItemId station = AppendItem(root_, host, 1, 1, data);
    // The channel is kept nowhere but in the label: channel 0 becomes "Cam01", which CameraChannel
    // turns back into 0. A change to this format has to be made there too.
    for (int i = 0; i < count; ++i) AppendItem(station, wxString::Format("Cam%02d", i + 1), 2, 2, new ItemData(3));
    Expand(root_);
}

// A camera stands for its station. With the root or nothing selected, the returned item is not
// valid, so callers check IsOk.
wxTreeItemId CDeviceTree::GetSelectedDvr() const {
    wxTreeItemId item = GetSelection();
    if (!item.IsOk() || item == root_) return {};
    return IsCamera(item) ? GetItemParent(item) : item;
}

namespace {

// A double-click on a tree item closes (or stops recording in) the cell that shows it, or opens
// it in the selected cell when that cell is empty.
template <typename Tree>
void ToggleCellOf(Tree& tree, CVideoWnd& video, const wxTreeItemId& item) {
    // A recording cell needs two double-clicks to close: the first ends the recording and leaves
    // the picture, the second closes the cell.
    if (const CellInfo* cell = video.FindCellByTreeItem(item.GetID())) {
        tree.DoCellAction(cell->cellIndex, cell->state == CELL_RECORDING ? CELL_ACTION_STOP_RECORD : CELL_ACTION_CLOSE);
        return;
    }
    CellInfo selected = *video.GetCell(video.GetSelectedCell());
    if (selected.state != CELL_EMPTY) {
        plat::mfc::AfxMessageBox(IDS_CELL_IN_USE);
        return;
    }
    // The item has to be in the cell before the action runs, because DoCellAction finds out from
    // it what to open. If the opening fails, DoCellAction takes it out again.
    selected.treeItem = item.GetID();
    video.SetCell(selected.cellIndex, selected);
    tree.DoCellAction(selected.cellIndex, CELL_ACTION_OPEN);
}

}  // namespace

// Moves a cell between empty, showing and recording. Each case calls the client library first and
// then changes the item's picture and the cell copy; an early return skips the common SetCell at
// the end. The mutex is recursive, so the thread that holds it may enter again.
void CDeviceTree::DoCellAction(int index, int action) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const CellInfo* shown = parts_.video ? parts_.video->GetCell(index) : nullptr;
    if (!shown) return;
    // Worked on as a copy; the window takes it whole when the action has run.
    CellInfo cell = *shown;
    wxTreeItemId item(cell.treeItem);
    switch (action) {
        case CELL_ACTION_OPEN: {
            if (!item.IsOk()) return;
            uint32_t address = DataOf(*this, GetItemParent(item));
            int channel = CameraChannel(GetItemText(item));
            int result = Client().OpenChannel(address, channel, cell.cellIndex);
            if (result != 0) {
                // Undo only what this attempt claimed: a busy cell or a channel open elsewhere
                // belongs to another stream.
                if (result != RVC_E_CHANNEL_OPEN && result != RVC_E_CELL_BUSY)
                    Client().CloseChannel(address, channel, cell.cellIndex);
                // The state is still empty at this point. Dropping the item as well makes the next
                // double-click try to open it again instead of finding this cell.
                cell.treeItem = nullptr;
                parts_.video->SetCell(index, cell);
                plat::mfc::AfxMessageBox(IDS_VIDEO_OPEN_FAILED);
                return;
            }
            ShowImage(*this, item, 3);
            cell.address = address;
            cell.state = CELL_SHOWING;
            cell.mode = MODE_LIVE;
            cell.channel = channel;
            break;
        }
        case CELL_ACTION_CLOSE:
            // A PTZ key still held on this cell stops its camera while the cell still carries
            // the station's channel.
            if (parts_.ptz) parts_.ptz->Logic().LetGoOfCell(cell.cellIndex);
            // The recording ends while its channel is still open. Both calls need the cell's old
            // values, so the address and channel are reset only afterwards.
            if (cell.state == CELL_RECORDING) Client().SetRecord(cell.cellIndex, 0);
            Client().CloseChannel(cell.address, cell.channel, cell.cellIndex);
            if (item.IsOk()) {
                ShowImage(*this, item, 2);
            }
            cell.state = CELL_EMPTY;
            cell.treeItem = nullptr;
            cell.channel = -1;
            cell.address = 0;
            break;
        case CELL_ACTION_RECORD:
            if (!StoragePathReady()) return;
            // The folder is set before recording starts, so that the file goes to the current
            // storage path.
            Client().SetRecordPath(cell.cellIndex, g_strStoragePath.c_str());
            Client().SetRecord(cell.cellIndex, 1);
            if (item.IsOk()) ShowImage(*this, item, 4);
            cell.state = CELL_RECORDING;
            break;
        case CELL_ACTION_STOP_RECORD:
            Client().SetRecord(cell.cellIndex, 0);
            if (item.IsOk()) ShowImage(*this, item, 3);
            cell.state = CELL_SHOWING;
            break;
        // An unknown action leaves the window's cell as it is.
        default: return;
    }
    parts_.video->SetCell(index, cell);
    parts_.video->Refresh(false);
}

// Compares each station's link with what was seen at the last look and shows the change.
// NewsOfLink judges by four things: whether the item already shows a loss, the link state, and the
// old and new login counts.
void CDeviceTree::CheckLinks() {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId station = GetFirstChild(root_, cookie); station.IsOk(); station = GetNextChild(root_, cookie)) {
        auto* data = static_cast<ItemData*>(GetItemData(station));
        if (!data) continue;
        const uint32_t address = data->value;
        // The count before the state: a login again that ends between the two shows at the next look.
        uint32_t reconnects = data->reconnects;
        Client().GetReconnectCount(address, &reconnects);
        int state = 0;
        // Skips the station before the new count is stored, so a login that happened meanwhile
        // still counts as news at the next look.
        if (Client().GetLinkState(address, &state) != 0) continue;
        // Stores the new count and hands back the old one in a single step, so the same login is
        // not reported twice.
        const uint32_t seen = std::exchange(data->reconnects, reconnects);
        switch (NewsOfLink(GetItemImage(station) == 5, state, seen, reconnects)) {
            case LinkNews::Lost: ShowLost(station); break;
            case LinkNews::Back: ShowBack(station); break;
            case LinkNews::Dropped: ShowDropped(station); break;
            case LinkNews::None:
                // Without news, a station whose link is up gets its normal picture back if it
                // shows another one.
                if (state == 1 && GetItemImage(station) != 1) ShowImage(*this, station, 1);
                break;
        }
    }
}

void CDeviceTree::ShowLost(const wxTreeItemId& station) {
    const uint32_t address = DataOf(*this, station);
    // Taken from the item's data and not from its label, since the label is given a second line
    // below and ShowBack needs the plain host to restore it.
    const wxString host = HostTextOf(*this, station);
    // Said in words where the user looks: the station's item and the cells that showed it.
    int lost = 0;
    ::SYSTEMTIME since = plat::GetLocalTime();
    // Falls back to the present time when the library fails to answer or no longer counts the link
    // as lost, so the message still has a time to name.
    if (Client().GetLinkLost(address, &lost, &since) != 0 || !lost) since = plat::GetLocalTime();
    const wxString when = wxString::FromUTF8(LostSinceText(since, plat::GetLocalTime()));
    // The cells first: they say it from their next frame on, while still open, so they
    // never show their labels beside a tree that already says the station is lost.
    if (parts_.video)
        parts_.video->NoteLostStation(
            address, wxString::Format(plat::mfc::LoadString(IDS_LINK_LOST), host).utf8_string(),
            wxString::Format(plat::mfc::LoadString(IDS_NO_ANSWER_SINCE), when).utf8_string());
    // From here on CheckLinks takes the station as lost, which keeps it from announcing the same
    // loss at each look.
    ShowImage(*this, station, 5);
    // The words on a line of their own under the host, so both stand whole in the narrow tree.
    SetItemText(station, host + "\n" + wxString::Format(plat::mfc::LoadString(IDS_LOST_SINCE), when));
    Refresh();  // a line more: the rows below move down
    std::fprintf(stderr, "KvlIE: the link to station %s is lost: no answer since %s; logging in again\n",
                 host.utf8_str().data(), when.utf8_str().data());
    SelectItem(station);
    // No pause between cells: nothing answers, and the window paints only once all are closed.
    if (parts_.video) parts_.video->CloseAllCells(false);
}

// Undoes what ShowLost did to the item and to the cells' notes. It opens no cell again; that is
// left to the user.
void CDeviceTree::ShowBack(const wxTreeItemId& station) {
    const wxString host = HostTextOf(*this, station);
    ShowImage(*this, station, 1);
    SetItemText(station, host);
    // One line less: every row below moves up, which the tree does not redraw itself.
    Refresh();
    if (parts_.video) parts_.video->ClearLostNotes(DataOf(*this, station));
    // Its cells were closed when it was lost: the new session streams nothing until they open again.
    std::fprintf(stderr,
                 "KvlIE: station %s answers again and is logged in again; its cells were closed when it was lost, "
                 "open them again\n",
                 host.utf8_str().data());
}

// Here the session was replaced without a loss being shown, so the label needs no repair. Only
// this station's cells are closed, whereas ShowLost closes those of every station.
void CDeviceTree::ShowDropped(const wxTreeItemId& station) {
    // The new session streams nothing until cells are opened again: the cells that showed the
    // station close, rather than stand open with their labels over a frozen picture.
    ShowImage(*this, station, 1);
    std::fprintf(stderr,
                 "KvlIE: station %s ended this viewer's session and is logged in again; its cells are closed, "
                 "open them again\n",
                 HostTextOf(*this, station).utf8_str().data());
    SelectItem(station);
    if (parts_.video) parts_.video->CloseCellsOf(DataOf(*this, station));
}

// Tells the playback window which camera to search. It takes channels counted from 1, so "Cam05"
// is parsed to 4 and passed as 5.
void CDeviceTree::OnCameraClick(const wxTreeItemId& item) {
    if (!IsCamera(item) || !parts_.playback) return;
    wxTreeItemId station = GetItemParent(item);
    parts_.playback->SetCamera(DataOf(*this, station), CameraChannel(GetItemText(item)) + 1, GetItemText(item),
                              HostTextOf(*this, station));
}

void CDeviceTree::OnCameraDoubleClick(const wxTreeItemId& item) {
    if (!IsCamera(item) || !parts_.video) return;
    ToggleCellOf(*this, *parts_.video, item);
}

// Looks the cell up afresh and tests its state again, as it may have changed while the menu was
// open. Opening a camera that is being recorded ends the recording and keeps the picture.
void CDeviceTree::RunMenuCommand(const wxTreeItemId& item, int command) {
    if (!IsCamera(item) || !parts_.video) return;
    const CellInfo* cell = parts_.video->FindCellByTreeItem(item.GetID());
    switch (command) {
        case ID_DEVICE_OPEN:
            if (!cell) {
                OnCameraDoubleClick(item);
            } else if (cell->state == CELL_SHOWING) {
                plat::mfc::AfxMessageBox(IDS_CELL_IN_USE);
            } else if (cell->state == CELL_RECORDING) {
                DoCellAction(cell->cellIndex, CELL_ACTION_STOP_RECORD);
            }
            break;
        case ID_DEVICE_CLOSE:
            if (cell && cell->state != CELL_EMPTY && cell->mode == MODE_LIVE) DoCellAction(cell->cellIndex, CELL_ACTION_CLOSE);
            break;
        case ID_DEVICE_RECORD:
            if (cell && cell->state == CELL_SHOWING && cell->mode == MODE_LIVE) DoCellAction(cell->cellIndex, CELL_ACTION_RECORD);
            break;
        case ID_DEVICE_PLAYBACK:
            // The camera is set before the window is shown, so that it opens on the right one.
            OnCameraClick(item);
            if (parts_.playback && !parts_.playback->IsWindowVisible()) parts_.playback->ShowWindow(true);
            break;
        default: break;
    }
}

void CDeviceTree::OnLeftDown(wxMouseEvent& e) {
    int flags = 0;
    wxTreeItemId item = HitTest(e.GetPosition(), flags);
    // Clicks on the expand button or beside the label do not change the playback camera.
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMSTATEICON)))
        OnCameraClick(item);
    // Passed on in every case, because the tree's own handling selects the item.
    e.Skip();
}

// Stations and the root go on to the tree's default handling of a double-click. For a camera the
// event ends here.
void CDeviceTree::OnActivated(wxTreeEvent& e) {
    if (IsCamera(e.GetItem())) {
        OnCameraDoubleClick(e.GetItem());
    } else {
        e.Skip();
    }
}

// Offers only what suits the camera's cell. Without a cell, closing and recording are off; while
// it shows a picture, opening is off. While it records, opening stays on because it then means to
// stop recording.
void CDeviceTree::OnRightClick(wxTreeEvent& e) {
    wxTreeItemId item = e.GetItem();
    if (!IsCamera(item) || !parts_.video) return;
    SelectItem(item);
    const CellInfo* cell = parts_.video->FindCellByTreeItem(item.GetID());
    wxMenu menu;
    menu.Append(ID_DEVICE_OPEN, plat::mfc::LoadString(IDS_MENU_OPEN));
    menu.Append(ID_DEVICE_CLOSE, plat::mfc::LoadString(IDS_MENU_CLOSE));
    menu.Append(ID_DEVICE_RECORD, plat::mfc::LoadString(IDS_MENU_RECORD));
    menu.Append(ID_DEVICE_PLAYBACK, plat::mfc::LoadString(IDS_MENU_PLAYBACK));
    if (!cell) {
        menu.Enable(ID_DEVICE_CLOSE, false);
        menu.Enable(ID_DEVICE_RECORD, false);
    } else if (cell->state == CELL_SHOWING) {
        menu.Enable(ID_DEVICE_OPEN, false);
    } else if (cell->state == CELL_EMPTY) {
        menu.Enable(ID_DEVICE_CLOSE, false), menu.Enable(ID_DEVICE_RECORD, false), menu.Enable(ID_DEVICE_PLAYBACK, false);
    } else if (cell->state == CELL_RECORDING) {
        menu.Enable(ID_DEVICE_RECORD, false);
    } else {
        return;
    }
    // Waits until the user chooses or dismisses the menu, and gives wxID_NONE in the second case.
    int command = GetPopupMenuSelectionFromUser(menu);
    if (command != wxID_NONE) RunMenuCommand(item, command);
}

// ---- record tree -------------------------------------------------------------------------

CRecordTree::CRecordTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         const ViewerParts& parts)
    : wxTreeCtrl(parent, id, pos, size, wxTR_DEFAULT_STYLE | wxTR_SINGLE), parts_(parts) {
    Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& e) {
        int level = Level(e.GetItem());
        // An hour without children is loaded on a double-click. Once it has some, the event goes
        // on to the tree, which folds or unfolds it.
        if ((level == 3 && !ItemHasChildren(e.GetItem())) || level == 4) {
            OnItemDoubleClick(e.GetItem());
        } else {
            e.Skip();
        }
    });
    Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [this](wxTreeEvent& e) {
        wxTreeItemId item = e.GetItem();
        // Only recordings, at level 4, have a menu; stations, days and hours do not.
        if (Level(item) != 4 || !parts_.video) return;
        SelectItem(item);
        const CellInfo* cell = parts_.video->FindCellByTreeItem(item.GetID());
        wxMenu menu;
        menu.Append(ID_RECORD_OPEN, plat::mfc::LoadString(IDS_MENU_OPEN));
        menu.AppendSeparator();
        menu.Append(ID_RECORD_CLOSE, plat::mfc::LoadString(IDS_MENU_CLOSE));
        menu.AppendSeparator();
        menu.Append(ID_RECORD_RECORD, plat::mfc::LoadString(IDS_MENU_RECORD));
        if (!cell) {
            menu.Enable(ID_RECORD_CLOSE, false), menu.Enable(ID_RECORD_RECORD, false);
        } else if (cell->state == CELL_SHOWING) {
            menu.Enable(ID_RECORD_OPEN, false);
        } else if (cell->state == CELL_EMPTY) {
            menu.Enable(ID_RECORD_CLOSE, false);
        } else if (cell->state == CELL_RECORDING) {
            menu.Enable(ID_RECORD_RECORD, false);
        }
        int command = GetPopupMenuSelectionFromUser(menu);
        if (command != wxID_NONE) RunMenuCommand(item, command);
    });
}

// The items use these positions: 0 root, 1 recording, 2 shown, 3 being recorded, 4 station, 5 day,
// 6 hour. They differ from the device tree's numbers, so the two lists must not be mixed up.
void CRecordTree::Init() {
    AssignImageList(IconList({IDI_RECORDS_ROOT, IDI_RECORD_ITEM, IDI_SHOWN, IDI_RECORDING, IDI_STATION, IDI_IDLE, IDI_HOUR,
                              IDI_HOUR_SPARE}));
    SetIndent(kTreeIndent);
    SetBackgroundColour(wxColour(210, 212, 212));
    root_ = AddRoot(plat::mfc::LoadString(IDS_RECORDS_ROOT), 0, 0, new ItemData(0));
}

// The low 16 bits hold the level: 0 root, 1 station, 2 day, 3 hour, 4 recording. The high 16 bits
// hold an index: level 4 with index 5 is stored as 0x00050004.
int CRecordTree::Level(const wxTreeItemId& item) const { return static_cast<int>(DataOf(*this, item) & 0xFFFF); }
int CRecordTree::IndexOf(const wxTreeItemId& item) const { return static_cast<int>(DataOf(*this, item) >> 16); }

// What the index means depends on the level: for a station its entry in stations_, for a day or an
// hour its entry in searches_.
wxTreeItemId CRecordTree::Insert(const wxTreeItemId& parent, const wxString& text, int image, int level, int index) {
    return AppendItem(parent, text, image, image, new ItemData(static_cast<uint32_t>(index) << 16 | level));
}

// Finds or makes the station's item, puts the day under it and lists the hours that have
// recordings. At most 16 searches and 16 stations are held; with no free entry the call returns
// and adds nothing.
void CRecordTree::Search(const ::SYSTEMTIME& day, int channel, uint32_t address, const std::string& stationText) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (size_t i = 0; i < searches_.size(); ++i) {
        const SearchRecord& s = searches_[i];
        // Compares year, month and day only. The stored hour does not count, since
        // AddNewRecordings overwrites it each time it loads an hour.
        if (s.used && s.day.wYear == day.wYear && s.day.wMonth == day.wMonth && s.day.wDay == day.wDay &&
            s.channel == channel && s.address == address) {
            // The same search again: the station may have closed recordings since.
            SearchAgain(static_cast<int>(i));
            return;
        }
    }
    int record = -1;
    for (int i = 0; i < 16 && record < 0; ++i)
        if (!searches_[static_cast<size_t>(i)].used) record = i;
    if (record < 0) return;
    wxTreeItemIdValue cookie;
    wxTreeItemId station;
    for (wxTreeItemId s = GetFirstChild(root_, cookie); s.IsOk(); s = GetNextChild(root_, cookie))
        if (stations_[static_cast<size_t>(IndexOf(s))] == address) station = s;
    if (!station.IsOk()) {
        int entry = -1;
        // An address of 0 marks a free entry, which is why Remove sets it back to 0.
        for (int i = 0; i < 16 && entry < 0; ++i)
            if (stations_[static_cast<size_t>(i)] == 0) entry = i;
        if (entry < 0) return;
        stations_[static_cast<size_t>(entry)] = address;
        station = Insert(root_, wxString::FromUTF8(stationText), 4, 1, entry);
    }
    // Filled in before the hours are fetched: AddNewHours gets the address, channel and day from
    // this entry through the day item's index.
    searches_[static_cast<size_t>(record)] = {1, day, channel, address};
    wxTreeItemId dayItem = Insert(station, wxString::Format("Cam%02d:%04d-%02d-%02d", channel + 1, day.wYear, day.wMonth, day.wDay), 5, 2, record);
    // Camera number and date are padded with zeros, so sorting by text also sorts by channel and
    // then by date.
    SortChildren(station);
    AddNewHours(dayItem);
    Expand(root_);
    Expand(station);
    Expand(dayItem);
}

// Each search has one day item, so the walk ends at the first with the right index. Adding to it
// keeps the items that are already there.
void CRecordTree::SearchAgain(int record) {
    wxTreeItemIdValue stationCookie;
    for (wxTreeItemId station = GetFirstChild(root_, stationCookie); station.IsOk();
         station = GetNextChild(root_, stationCookie)) {
        wxTreeItemIdValue dayCookie;
        for (wxTreeItemId day = GetFirstChild(station, dayCookie); day.IsOk(); day = GetNextChild(station, dayCookie)) {
            if (IndexOf(day) != record) continue;
            AddNewHours(day);
            wxTreeItemIdValue hourCookie;
            // Only hours that already list recordings are refreshed; the others are asked for when
            // the user opens them.
            for (wxTreeItemId hour = GetFirstChild(day, hourCookie); hour.IsOk(); hour = GetNextChild(day, hourCookie))
                if (ItemHasChildren(hour)) AddNewRecordings(hour);
            Expand(day);
            return;
        }
    }
}

// Items are only ever added: one that is there may be playing in a cell, which refers to it.
void CRecordTree::AddNewHours(const wxTreeItemId& dayItem) {
    const SearchRecord& s = searches_[static_cast<size_t>(IndexOf(dayItem))];
    // Type 1 asks for the day's hours, which GetRecordHours then reads, so the order matters. If
    // the search fails, the list stays as it was.
    if (Client().SearchRecords(s.address, s.channel, s.day, 1) != 0) return;
    uint8_t hours[24] = {};
    Client().GetRecordHours(s.address, s.channel, hours);
    const std::set<wxString> listed = ChildTexts(*this, dayItem);
    bool added = false;
    for (int h = 0; h < 24; ++h) {
        // The padding keeps the text order right: " 9 : 00" sorts before "10 : 00".
        // AddNewRecordings reads the hour back from this text, and the leading space does not
        // disturb it.
        const wxString text = wxString::Format("%2d : 00", h);
        if (!hours[h] || listed.count(text)) continue;
        // An hour carries the same search index as its day, so the search can be found from
        // either.
        Insert(dayItem, text, 6, 3, IndexOf(dayItem));
        added = true;
    }
    if (added) SortChildren(dayItem);
}

void CRecordTree::AddNewRecordings(const wxTreeItemId& hourItem) {
    SearchRecord& s = searches_[static_cast<size_t>(IndexOf(hourItem))];
    // The search is narrowed to this hour by writing it into the stored day: " 9 : 00" gives 9.
    // Type 2 then asks for the recordings of that hour.
    s.day.wHour = static_cast<uint16_t>(std::atoi(GetItemText(hourItem).utf8_str().data()));
    Client().SearchRecords(s.address, s.channel, s.day, 2);
    // A failed query leaves the count at -1, so the loop below does not run and nothing is added.
    int count = -1;
    if (Client().GetRecordCount(s.address, s.channel, &count) != 0) count = -1;
    const std::set<wxString> listed = ChildTexts(*this, hourItem);
    for (int i = 0; i < count; ++i) {
        char text[32] = {};
        Client().GetRecordItem(s.address, s.channel, i, text);
        // Makes sure the text ends even if all 32 bytes were filled.
        text[31] = '\0';
        const wxString recording = wxString::FromUTF8(text);
        // Recordings are told apart by their text, so one that is already listed is not added a
        // second time.
        if (listed.count(recording)) continue;
        AppendItem(hourItem, recording, 1, 1, new ItemData(static_cast<uint32_t>(i) << 16 | 4));
    }
}

// Loads an hour once. An hour that came back without recordings has no children, so another
// double-click asks again.
void CRecordTree::LoadHour(const wxTreeItemId& hourItem) {
    if (Level(hourItem) != 3 || ItemHasChildren(hourItem)) return;
    AddNewRecordings(hourItem);
    Expand(hourItem);
}

// The playback counterpart of the device tree's method. It does not trust the cell's item to be a
// recording: at another level, or without an item, it returns before touching anything.
void CRecordTree::DoCellAction(int index, int action) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const CellInfo* shown = parts_.video ? parts_.video->GetCell(index) : nullptr;
    if (!shown) return;
    // Worked on as a copy; the window takes it whole when the action has run.
    CellInfo cell = *shown;
    wxTreeItemId item(cell.treeItem);
    if (Level(item) != 4) return;
    // The parent hour carries the search index. The recording's own index is its number in the
    // hour's list and would point at the wrong entry.
    const SearchRecord& s = searches_[static_cast<size_t>(IndexOf(GetItemParent(item)))];
    // The record time: the search's day with the recording text's drive letter and start time.
    ::SYSTEMTIME time = s.day;
    std::string text = GetItemText(item).utf8_string();
    int hour = 0, minute = 0, second = 0;
    // The first three characters are skipped and the start time is read after them. For a text
    // beginning "D: 14:05:30" this gives 14, 5 and 30, and the letter goes into wDayOfWeek as 68.
    // Parts that cannot be read stay 0.
    if (text.size() >= 4) std::sscanf(text.c_str() + 3, " %d:%d:%d", &hour, &minute, &second);
    time.wDayOfWeek = text.empty() ? 0 : static_cast<uint16_t>(static_cast<unsigned char>(text[0]));
    time.wHour = static_cast<uint16_t>(hour), time.wMinute = static_cast<uint16_t>(minute), time.wSecond = static_cast<uint16_t>(second);
    switch (action) {
        case CELL_ACTION_OPEN: {
            int result = Client().StartPlayback(s.address, s.channel, time, cell.cellIndex);
            if (result != 0) {
                // Only a start that reached the station is stopped again; a busy cell or a
                // duplicate belongs to another playback.
                if (result >= RVC_E_PLAYBACK_NETWORK && result <= RVC_E_RECORD_MISSING)
                    Client().StopPlayback(s.address, s.channel, time, cell.cellIndex);
                cell.treeItem = nullptr;
                parts_.video->SetCell(index, cell);
                plat::mfc::AfxMessageBox(IDS_VIDEO_OPEN_FAILED);
                return;
            }
            cell.state = CELL_SHOWING, cell.mode = MODE_PLAYBACK, cell.channel = s.channel, cell.address = s.address;
            ShowImage(*this, item, 2);
            break;
        }
        case CELL_ACTION_CLOSE:
            if (cell.state == CELL_RECORDING) Client().SetRecord(cell.cellIndex, 0);
            // Stopping takes the same time as starting did, rebuilt from the item's text and its
            // search. Both must therefore still exist when a cell is closed.
            Client().StopPlayback(s.address, s.channel, time, cell.cellIndex);
            PauseBetweenCells();
            ShowImage(*this, item, 1);
            cell.state = CELL_EMPTY, cell.treeItem = nullptr, cell.channel = -1, cell.address = 0;
            break;
        case CELL_ACTION_RECORD:
            if (!StoragePathReady()) return;
            Client().SetRecordPath(cell.cellIndex, g_strStoragePath.c_str());
            Client().SetRecord(cell.cellIndex, 1);
            ShowImage(*this, item, 3);
            cell.state = CELL_RECORDING;
            break;
        case CELL_ACTION_STOP_RECORD:
            Client().SetRecord(cell.cellIndex, 0);
            ShowImage(*this, item, 2);
            cell.state = CELL_SHOWING;
            break;
        default: return;
    }
    parts_.video->SetCell(index, cell);
    parts_.video->Refresh(false);
}

// Opens an hour or toggles the cell of a recording, depending on the level; other items are
// ignored.
void CRecordTree::OnItemDoubleClick(const wxTreeItemId& item) {
    if (Level(item) == 3) {
        LoadHour(item);
        return;
    }
    if (Level(item) != 4 || !parts_.video) return;
    ToggleCellOf(*this, *parts_.video, item);
}

// The cell's state and mode are tested again here, because the menu leaves some choices enabled
// that do not apply. Opening a recording that is being saved ends the saving and keeps the
// picture.
void CRecordTree::RunMenuCommand(const wxTreeItemId& item, int command) {
    if (Level(item) != 4 || !parts_.video) return;
    const CellInfo* cell = parts_.video->FindCellByTreeItem(item.GetID());
    if (command == ID_RECORD_OPEN) {
        if (!cell) OnItemDoubleClick(item);
        else if (cell->state == CELL_SHOWING) plat::mfc::AfxMessageBox(IDS_CELL_IN_USE);
        else if (cell->state == CELL_RECORDING) DoCellAction(cell->cellIndex, CELL_ACTION_STOP_RECORD);
    } else if (command == ID_RECORD_CLOSE && cell && cell->state != CELL_EMPTY && cell->mode == MODE_PLAYBACK) {
        DoCellAction(cell->cellIndex, CELL_ACTION_CLOSE);
    } else if (command == ID_RECORD_RECORD && cell && cell->state == CELL_SHOWING && cell->mode == MODE_PLAYBACK) {
        DoCellAction(cell->cellIndex, CELL_ACTION_RECORD);
    }
}

// Closes the playback cells the test picks and leaves live ones alone. The test runs before the
// closing, which wipes the cell's item and address.
void CRecordTree::CloseCellsWhere(const std::function<bool(const CellInfo&)>& match) {
    if (!parts_.video) return;
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) {
        const CellInfo* cell = parts_.video->GetCell(i);
        if (cell->state == CELL_EMPTY || cell->mode != MODE_PLAYBACK || !match(*cell)) continue;
        DoCellAction(i, CELL_ACTION_CLOSE);
        PauseBetweenCells();
    }
}

// Removes everything, one station, or one day with its search. In each case the cells are closed
// first, as closing needs the item's text and the search entry, and only then are entries and
// items dropped.
void CRecordTree::Remove(const wxTreeItemId& item) {
    if (!item.IsOk()) return;
    int level = Level(item);
    // A playing cell refers to a recording, so its day is two parents up. CloseCellsWhere passes
    // in none but playback cells, which keeps live cells' items of the other tree out of this.
    auto dayOf = [this](const CellInfo& cell) { return GetItemParent(GetItemParent(wxTreeItemId(cell.treeItem))); };
    if (item == root_) {
        bool any = false;
        for (int i = 0; parts_.video && i < MAX_VIEW_CELLS; ++i) {
            const CellInfo* c = parts_.video->GetCell(i);
            any = any || (c->state != CELL_EMPTY && c->mode == MODE_PLAYBACK);
        }
        // The question is asked only if something is playing; a cancel leaves the tree and the
        // cells untouched.
        if (any && plat::mfc::AfxMessageBox(IDS_REMOVE_ALL_SEARCHES, plat::mfc::MB_OKCANCEL) != plat::mfc::IDOK) return;
        CloseCellsWhere([](const CellInfo&) { return true; });
        DeleteChildren(root_);
        searches_ = {};
        stations_ = {};
    } else if (level == 1) {
        // Read before the entry is cleared, since both the cells and the searches are matched by
        // this address.
        uint32_t address = stations_[static_cast<size_t>(IndexOf(item))];
        CloseCellsWhere([address](const CellInfo& c) { return c.address == address; });
        for (auto& s : searches_)
            if (s.address == address) s = {};
        stations_[static_cast<size_t>(IndexOf(item))] = 0;
        Delete(item);
    } else {
        // An hour or a recording cannot be removed alone: the item leads up to its day, and the
        // whole search goes.
        wxTreeItemId day = level == 2 ? item : level == 3 ? GetItemParent(item) : GetItemParent(GetItemParent(item));
        CloseCellsWhere([&](const CellInfo& c) { return dayOf(c) == day; });
        // Frees the entry for another Search. The station's item stays, even when this was its
        // last day.
        searches_[static_cast<size_t>(IndexOf(day))] = {};
        Delete(day);
    }
}

}  // namespace kvlie
