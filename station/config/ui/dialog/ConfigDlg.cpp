/*
 * Runs the configuration dialog from construction to close. The constructor lays out tree,
 * notebook and shared picture buffer; the owner then registers pages, which are held in fixed
 * slots and may be missing. Showing the dialog fires OnInitDialog, which selects the start page,
 * initialises the pages and starts the current preview. Every tree choice goes through ItemChosen,
 * which sets m_configPage, and ShowPage makes the windows match that field. CloseDialog undoes the
 * showing by stopping the preview and handing the live audio back.
 */
#include "ConfigDlg.h"

#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "CamGloPanel.h"
#include "ChannelSetDlg.h"
#include "MainLayout.h"
#include "StationGlobals.h"
#include "VideoStandard.h"

namespace {

constexpr size_t kBufferAlignment = 4096;

}  // namespace

ConfigDlg::ConfigDlg(wxWindow* mainWindow, int channelCount, ConfigDialogEngine& engine, ConfigDialogHost& host)
    : m_mainWindow(mainWindow),
      m_channelCount(std::clamp(channelCount, 0, kStationMaxChannels)),
      m_engine(engine),
      m_host(host)
{
    if (!wxXmlResource::Get()->LoadDialog(this, mainWindow, "ID_CONFIGDLG")) {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        Create(mainWindow, ID_CONFIGDLG, _("Configure"), wxDefaultPosition, wxSize(850, 640));
    }
    m_tree = XRCCTRL(*this, "ID_TREECTRL_CONFIGDLG", wxTreeCtrl);
    m_info = XRCCTRL(*this, "wxID_STATIC_CONFIG_INFO", wxStaticText);
    m_notebook = XRCCTRL(*this, "ID_NOTEBOOK_CONFIGDLG_CAMERA", wxNotebook);
    // Tree and notebook get a stand-alone substitute when the resource lacks them, because later
    // code uses both without a null test. m_info gets none, so each use of it tests the pointer.
    if (!m_tree)
        m_tree = new wxTreeCtrl(this, wxID_ANY, wxPoint(10, 30), wxSize(200, 562));
    if (!m_notebook)
        m_notebook = new wxNotebook(this, wxID_ANY, wxPoint(220, 30), wxSize(620, 562));
    if (g_mainLayout && g_mainLayout->configDlgRect.width > 0 && g_mainLayout->configDlgRect.height > 0) {
        const LayoutRect& r = g_mainLayout->configDlgRect;
        SetSize(r.x, r.y, r.width, r.height);
    }

    // The one picture buffer of the previews, used from its first 4096-byte boundary.
    int width = 0, height = 0;
    // When the engine cannot tell its picture size yet, the buffer is made for the largest
    // picture. It is never resized afterwards, and GrabPreview refuses whatever does not fit.
    if (m_engine.GetVideoSize(&width, &height) < 0 || width <= 0 || height <= 0) {
        width = kKvlLargestPicture.width;
        height = kKvlLargestPicture.height;
    }
    m_previewBytes = size_t(width) * size_t(height) * 3;
    m_bufferStorage = std::make_unique<uint8_t[]>(m_previewBytes + kBufferAlignment);
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_bufferStorage.get());
    // Skips to the next multiple of 4096: an address 16 bytes past a boundary moves on by 4080,
    // and an aligned one by (4096 - 0) % 4096 = 0. The skip is at most 4095, which the extra 4096
    // bytes of storage cover.
    m_previewBuffer = m_bufferStorage.get() + (kBufferAlignment - start % kBufferAlignment) % kBufferAlignment;

    m_channelSetDlg = new ChannelSetDlg(this, m_channelCount);
    m_camGloPanel = new CamGloPanel(this);
    m_camGloPanel->Hide();
    m_notebook->Hide();

    Bind(wxEVT_INIT_DIALOG, &ConfigDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &ConfigDlg::OnOk, this, XRCID("ID_BUTTON_CONFIGDLG_OK"));
    Bind(wxEVT_BUTTON, &ConfigDlg::OnApply, this, XRCID("ID_BUTTON_CONFIGDLG_APPLY"));
    Bind(wxEVT_BUTTON, &ConfigDlg::OnCancel, this, XRCID("ID_BUTTON_CONFIGDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_CONFIGDLG_CANCEL"));  // Esc is this button
    Bind(wxEVT_TREE_SEL_CHANGED, &ConfigDlg::OnTreeSelChanged, this, m_tree->GetId());
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &ConfigDlg::OnNotebookPageChanged, this, m_notebook->GetId());
    Bind(wxEVT_CLOSE_WINDOW, &ConfigDlg::OnClose, this);
    CentreInLayoutRect();
}

// The pages are child windows and go with the dialog; each preview stops its own timer.
ConfigDlg::~ConfigDlg() = default;

// m_notebookSlots must change together with the notebook's tabs, since it alone tells which camera
// page stands at a position. With motion (1) and record (3) present, PTZ (2) stops at position 1
// and the slots become 1, 2, 3.
void ConfigDlg::SetCameraPage(int notebookIndex, const wxString& caption, ConfigPageWindow* page)
{
    if (notebookIndex < 0 || notebookIndex >= int(m_cameraPages.size()) || !page)
        return;
    // A page registered again replaces the old one.
    for (size_t pos = 0; pos < m_notebookSlots.size(); ++pos) {
        if (m_notebookSlots[pos] == notebookIndex) {
            // RemovePage takes the tab away without destroying the window.
            m_notebook->RemovePage(pos);
            m_notebookSlots.erase(m_notebookSlots.begin() + pos);
            break;
        }
    }
    // The notebook keeps the pages in their fixed order, whatever order they come in.
    size_t position = 0;
    while (position < m_notebookSlots.size() && m_notebookSlots[position] < notebookIndex)
        ++position;
    m_cameraPages[notebookIndex] = page;
    m_notebookSlots.insert(m_notebookSlots.begin() + position, notebookIndex);
    m_notebook->InsertPage(position, page->Window(), caption, false);
}

void ConfigDlg::SetSidePage(int configPage, ConfigPageWindow* page)
{
    if (configPage < kConfigPageSystem || configPage > kConfigPageStorage || !page)
        return;
    m_sidePages[configPage] = page;
    // A page registered late must not cover the one now shown, so it is visible only if it is the
    // current choice.
    page->Window()->Show(m_configPage == configPage);
}

ConfigPageWindow* ConfigDlg::CameraPage(int notebookIndex) const
{
    return notebookIndex >= 0 && notebookIndex < int(m_cameraPages.size()) ? m_cameraPages[notebookIndex] : nullptr;
}

ConfigPageWindow* ConfigDlg::SidePage(int configPage) const
{
    return configPage >= kConfigPageSystem && configPage <= kConfigPageStorage ? m_sidePages[configPage] : nullptr;
}

// Camera pages come first by slot number, then the side pages as the caller lists them;
// unregistered ones are left out. The side numbers index m_sidePages unchecked, so pass only
// ConfigPage values.
std::vector<ConfigPageWindow*> ConfigDlg::PagesInOrder(std::initializer_list<int> sideOrder) const
{
    std::vector<ConfigPageWindow*> pages;
    for (ConfigPageWindow* page : m_cameraPages)
        if (page)
            pages.push_back(page);
    for (int side : sideOrder)
        if (m_sidePages[side])
            pages.push_back(m_sidePages[side]);
    return pages;
}

void ConfigDlg::ReloadSettings()
{
    for (ConfigPageWindow* page : PagesInOrder({kConfigPageSystem, kConfigPageUsers, kConfigPageStorage, kConfigPageNetwork}))
        page->LoadConfig();
}

int ConfigDlg::ShowConfig(int configPage)
{
    ReloadSettings();
    // Must be set before ShowModal, because OnInitDialog reads it to choose the tree item. The
    // result is the 1 from CloseDialog, after OK and Cancel alike.
    m_configPage = configPage;
    return ShowModal();
}

void ConfigDlg::EnablePages(const std::array<bool, UserEntry::kRights>& rights)
{
    const bool cam = rights[UserEntry::Cam];
    // Pages that were never registered are null and are passed over.
    auto enable = [](ConfigPageWindow* page, bool on) {
        if (page)
            page->Window()->Enable(on);
    };
    enable(m_cameraPages[kVideoNotebookPage], cam);
    enable(m_cameraPages[kMotionNotebookPage], cam);
    enable(m_cameraPages[kRecordNotebookPage], cam);
    // The PTZ page needs the PTZ right, and the camera right as well.
    enable(m_cameraPages[kPtzNotebookPage], rights[UserEntry::Ptz] && cam);
    enable(m_sidePages[kConfigPageSystem], rights[UserEntry::Sys]);
    enable(m_sidePages[kConfigPageNetwork], rights[UserEntry::Net]);
    enable(m_sidePages[kConfigPageStorage], rights[UserEntry::Storage]);
    enable(m_sidePages[kConfigPageUsers], true);
    m_camGloPanel->Enable(true);
}

// Runs once, at the first showing. ItemChosen recognises a choice by comparing it with the ids
// stored here, so an item added without a stored id would change no page.
void ConfigDlg::BuildTree()
{
    m_rootItem = m_tree->AddRoot(_("Configure"));
    m_camerasItem = m_tree->AppendItem(m_rootItem, _("Cameras"));
    m_systemItem = m_tree->AppendItem(m_rootItem, _("System"));
    m_storageItem = m_tree->AppendItem(m_rootItem, _("Storage"));
    m_networkItem = m_tree->AppendItem(m_rootItem, _("Network"));
    m_usersItem = m_tree->AppendItem(m_rootItem, _("Users"));
    for (int c = 0; c < m_channelCount; ++c)
        m_cameraItems[c] = m_tree->AppendItem(m_camerasItem, wxString::Format("%s%d", _("Camera"), c + 1));
}

// The default, and the camera case with no channels, give an invalid id, which SelectTreeItem
// ignores.
wxTreeItemId ConfigDlg::PageItem(int configPage) const
{
    switch (configPage) {
    case kConfigPageCamera: return m_cameraItems[0];
    case kConfigPageSystem: return m_systemItem;
    case kConfigPageNetwork: return m_networkItem;
    case kConfigPageUsers: return m_usersItem;
    case kConfigPageStorage: return m_storageItem;
    case kConfigPageCameras: return m_camerasItem;
    default: return wxTreeItemId();
    }
}

wxTreeItemId ConfigDlg::CameraItem(int channel) const
{
    return channel >= 0 && channel < m_channelCount ? m_cameraItems[channel] : wxTreeItemId();
}

wxString ConfigDlg::InfoText() const
{
    return m_info ? m_info->GetLabel() : wxString();
}

void ConfigDlg::SelectTreeItem(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    // The tree sends no event for an item already selected, so the choice is handled here
    // whether or not the tree reports it.
    m_selectingInCode = true;
    // The flag silences OnTreeSelChanged during this call, so ItemChosen runs exactly once even
    // when the tree does send its event.
    m_tree->SelectItem(item);
    m_selectingInCode = false;
    ItemChosen(item);
}

void ConfigDlg::OnTreeSelChanged(wxTreeEvent& event)
{
    if (!m_selectingInCode)
        ItemChosen(event.GetItem());
    event.Skip();
}

// Turns a tree item into m_configPage. The root matches nothing, so choosing it keeps the current
// page and only changes the info label.
void ConfigDlg::ItemChosen(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    if (item == m_systemItem)
        m_configPage = kConfigPageSystem;
    else if (item == m_usersItem)
        m_configPage = kConfigPageUsers;
    else if (item == m_networkItem)
        m_configPage = kConfigPageNetwork;
    else if (item == m_storageItem)
        m_configPage = kConfigPageStorage;
    else if (item == m_camerasItem)
        m_configPage = kConfigPageCameras;
    for (int c = 0; c < m_channelCount; ++c) {
        if (item != m_cameraItems[c])
            continue;
        m_configPage = kConfigPageCamera;
        // Hidden notebook pages are told too, so that changing tabs stays on the same camera.
        for (ConfigPageWindow* page : m_cameraPages)
            if (page)
                page->ShowCamera(c);
        m_engine.SetCurrentAudioChannel(c);
        break;
    }
    ShowPage();
    if (m_info)
        m_info->SetLabel(m_tree->GetItemText(item));
}

// Compares every window with m_configPage, so at most one is visible; kConfigPageNone hides them
// all.
void ConfigDlg::ShowPage()
{
    m_camGloPanel->Show(m_configPage == kConfigPageCameras);
    m_notebook->Show(m_configPage == kConfigPageCamera);
    for (int side = kConfigPageSystem; side <= kConfigPageStorage; ++side)
        if (m_sidePages[side])
            m_sidePages[side]->Window()->Show(m_configPage == side);
}

void ConfigDlg::PlaceSidePages()
{
    for (int side = kConfigPageSystem; side <= kConfigPageStorage; ++side)
        if (m_sidePages[side])
            m_sidePages[side]->Window()->SetSize(220, 30, 620, 562);
    m_camGloPanel->SetSize(220, 30, 620, 562);
}

// Positions differ from page numbers when a page is missing: with only video and record
// registered, position 1 is page 3. The notebook's "no selection" value of -1 comes back as -1.
int ConfigDlg::SlotAt(int notebookPosition) const
{
    return notebookPosition >= 0 && notebookPosition < int(m_notebookSlots.size()) ? m_notebookSlots[notebookPosition]
                                                                                   : -1;
}

int ConfigDlg::CurrentNotebookPage() const
{
    return SlotAt(m_notebook->GetSelection());
}

void ConfigDlg::OnInitDialog(wxInitDialogEvent& event)
{
    m_previewsActive = true;
    // The tree survives between showings, so building it again would add a second set of items.
    if (m_firstShowing) {
        BuildTree();
        m_firstShowing = false;
    }
    // The camera case selects the first camera, which also moves the live audio to channel 0. This
    // happens before OnInitPage below, so the pages already know their camera by then.
    if (m_configPage == kConfigPageCamera || m_configPage == kConfigPageSystem || m_configPage == kConfigPageNetwork)
        SelectTreeItem(PageItem(m_configPage));
    m_tree->Expand(m_rootItem);
    m_tree->Expand(m_camerasItem);
    ShowPage();
    if (m_notebook->GetPageCount() > 0)
        m_notebook->ChangeSelection(0);
    // Storage comes before users here, whereas loading and saving take users first.
    for (ConfigPageWindow* page : PagesInOrder({kConfigPageSystem, kConfigPageStorage, kConfigPageUsers, kConfigPageNetwork}))
        page->OnInitPage();
    StartPreview(CurrentNotebookPage());
    PlaceSidePages();
    CentreInLayoutRect();
    event.Skip();
}

void ConfigDlg::StartPreview(int notebookIndex)
{
    // The range test also drops the -1 of SlotAt and the record page, which has no preview.
    if (notebookIndex >= kVideoNotebookPage && notebookIndex <= kPtzNotebookPage && m_cameraPages[notebookIndex])
        m_cameraPages[notebookIndex]->StartPreview();
}

void ConfigDlg::StopPreview(int notebookIndex)
{
    if (notebookIndex >= kVideoNotebookPage && notebookIndex <= kPtzNotebookPage && m_cameraPages[notebookIndex])
        m_cameraPages[notebookIndex]->StopPreview();
}

void ConfigDlg::OnNotebookPageChanged(wxBookCtrlEvent& event)
{
    // Outside a showing, tab changes, such as those while pages are being registered, must not
    // start a timer.
    if (m_previewsActive) {
        StopPreview(SlotAt(event.GetOldSelection()));
        StartPreview(SlotAt(event.GetSelection()));
    }
    event.Skip();
}

void ConfigDlg::SaveAll()
{
    for (ConfigPageWindow* page : PagesInOrder({kConfigPageSystem, kConfigPageUsers, kConfigPageStorage, kConfigPageNetwork}))
        page->SaveConfig();
    m_host.RepaintCameraBar();
}

void ConfigDlg::CloseDialog()
{
    // Cleared first, so that a tab change from here on cannot start a preview again.
    m_previewsActive = false;
    StopPreview(CurrentNotebookPage());
    // EndModal is valid only inside a modal loop; a dialog opened with Show is just hidden. Either
    // way it stays alive for the next showing.
    if (IsModal())
        EndModal(1);
    else
        Hide();
    m_engine.SetCurrentAudioChannel(m_host.SelectedChannel());
}

void ConfigDlg::CentreInLayoutRect()
{
    if (!g_mainLayout || g_mainLayout->mainRect.width <= 0 || g_mainLayout->mainRect.height <= 0) {
        wxDialog::CentreOnScreen();
        return;
    }
    const wxSize size = GetSize();
    // Half of the space left over on each side: a 850 x 640 dialog in a 1280 x 1024 rectangle goes
    // to (215, 192).
    Move((g_mainLayout->mainRect.width - size.x) / 2, (g_mainLayout->mainRect.height - size.y) / 2);
}

// Returns false on Cancel and leaves chosen as it was. On OK, entries from m_channelCount upwards
// are false even if the preset had them set. The selection dialog is reused, so an empty caption
// keeps the title of the previous call.
bool ConfigDlg::ChooseChannels(const wxString& caption, const std::array<bool, kStationMaxChannels>& preset,
                               std::array<bool, kStationMaxChannels>& chosen)
{
    m_channelSetDlg->ClearSelection();
    for (int c = 0; c < kStationMaxChannels; ++c)
        m_channelSetDlg->Selection()[c] = preset[c] ? 1 : 0;
    if (!caption.empty())
        m_channelSetDlg->SetTitle(caption);
    if (m_channelSetDlg->ShowModal() != 1)
        return false;
    chosen.fill(false);
    for (int c = 0; c < m_channelCount; ++c)
        chosen[c] = m_channelSetDlg->Selection()[c] != 0;
    return true;
}

// The size is asked again for each picture and checked against the buffer, because GetRGBData is
// given no length. A buffer made for 352 x 288 holds 304128 bytes, so a 704 x 576 picture, needing
// 1216512, is refused. width and height are written only on success.
bool ConfigDlg::GrabPreview(int channel, int& width, int& height)
{
    int w = 0, h = 0;
    if (m_engine.GetVideoSize(&w, &h) < 0 || w <= 0 || h <= 0 || size_t(w) * size_t(h) * 3 > m_previewBytes)
        return false;
    if (m_engine.GetRGBData(channel, m_previewBuffer) < 0)
        return false;
    width = w;
    height = h;
    return true;
}

void ConfigDlg::OnOk(wxCommandEvent&)
{
    SaveAll();
    CloseDialog();
}

void ConfigDlg::OnApply(wxCommandEvent&)
{
    SaveAll();
}

void ConfigDlg::OnCancel(wxCommandEvent&)
{
    CloseDialog();
}

// The event is not skipped, so wxDialog's own close handling does not run after this.
void ConfigDlg::OnClose(wxCloseEvent&)
{
    // The close box and Escape are a Cancel, so the preview stops and the audio goes back.
    CloseDialog();
}
