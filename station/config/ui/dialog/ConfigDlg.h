#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include "ConfigDialogEngine.h"
#include "ConfigPageWindow.h"
#include "UserEntry.h"

class CamGloPanel;
class ChannelSetDlg;
class wxBookCtrlEvent;
class wxNotebook;
class wxStaticText;

// What the right side of the configuration dialog shows.
enum ConfigPage {
    kConfigPageNone = 0,
    kConfigPageCamera = 1,   // the camera notebook
    kConfigPageSystem = 2,
    kConfigPageNetwork = 3,
    kConfigPageUsers = 4,
    kConfigPageStorage = 5,
    kConfigPageCameras = 6,  // the "Cameras" page
};

// The camera notebook's pages.
enum CameraNotebookPage { kVideoNotebookPage = 0, kMotionNotebookPage = 1, kPtzNotebookPage = 2, kRecordNotebookPage = 3 };

enum { ID_CONFIGDLG = 10018 };

// The station's one configuration dialog, made once by the main window and kept for the run.
// A tree on the left chooses what the right side shows: the camera notebook (video, motion,
// PTZ and record pages) or one side page (system, network, users, storage, "Cameras"). The
// pages are made by whoever owns them, with Notebook() (camera pages) or the dialog (side pages)
// as parent, and registered here; their windows are destroyed with the dialog.
class ConfigDlg : public wxDialog, public ConfigDialogServices {
public:
    ConfigDlg(wxWindow* mainWindow, int channelCount, ConfigDialogEngine& engine, ConfigDialogHost& host);
    ~ConfigDlg() override;

    wxNotebook* Notebook() { return m_notebook; }
    // Registers camera page notebookIndex (CameraNotebookPage) under its translated caption.
    void SetCameraPage(int notebookIndex, const wxString& caption, ConfigPageWindow* page);
    // Registers side page configPage: system, network, users or storage.
    void SetSidePage(int configPage, ConfigPageWindow* page);
    ConfigPageWindow* CameraPage(int notebookIndex) const;
    ConfigPageWindow* SidePage(int configPage) const;
    CamGloPanel* CamerasPage() { return m_camGloPanel; }
    ChannelSetDlg* ChannelDialog() { return m_channelSetDlg; }

    // Every page's LoadConfig in the fixed order: video, motion, PTZ, record, system, users,
    // storage, network. Unsaved edits are dropped.
    void ReloadSettings();
    // The main window's camera (kConfigPageCamera), system or network button: reloads the
    // settings and shows the dialog modally on that page.
    int ShowConfig(int configPage);
    // The page to choose at the next showing; afterwards the page shown.
    void SetConfigPage(int configPage) { m_configPage = configPage; }
    int GetConfigPage() const { return m_configPage; }

    // The logged-in user's rights: a page without its right is still listed and shown but takes
    // no input. The users and "Cameras" pages are always enabled.
    void EnablePages(const std::array<bool, UserEntry::kRights>& rights);
    void EnablePages(const UserEntry& user) { EnablePages(user.rights); }

    // OK and Apply: every page's SaveConfig in the fixed order, then the camera bar repaints.
    void SaveAll();
    // OK, Cancel, the close box and Escape: stops the preview, ends the modal loop and gives the
    // live audio back to the selected display cell's channel.
    void CloseDialog();

    // The preview timer of camera notebook page 0, 1 or 2; other pages have none.
    void StartPreview(int notebookIndex);
    void StopPreview(int notebookIndex);
    // The camera notebook page shown (CameraNotebookPage), -1 when there is none.
    int CurrentNotebookPage() const;

    bool ChooseChannels(const wxString& caption, const std::array<bool, kStationMaxChannels>& preset,
                        std::array<bool, kStationMaxChannels>& chosen) override;
    uint8_t* PreviewBuffer() override { return m_previewBuffer; }
    wxWindow* MainWindow() override { return m_mainWindow; }
    bool GrabPreview(int channel, int& width, int& height) override;

    wxTreeCtrl* Tree() { return m_tree; }
    wxTreeItemId RootItem() const { return m_rootItem; }
    // The tree item of a page (kConfigPageCamera: the first camera).
    wxTreeItemId PageItem(int configPage) const;
    wxTreeItemId CameraItem(int channel) const;
    wxString InfoText() const;

    // Keeps the size and centres the dialog in the main window's rectangle of the layout record.
    void CentreInLayoutRect();

private:
    void BuildTree();
    void SelectTreeItem(const wxTreeItemId& item);
    void ItemChosen(const wxTreeItemId& item);
    void ShowPage();
    void PlaceSidePages();
    int SlotAt(int notebookPosition) const;
    std::vector<ConfigPageWindow*> PagesInOrder(std::initializer_list<int> sideOrder) const;

    void OnInitDialog(wxInitDialogEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnNotebookPageChanged(wxBookCtrlEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxWindow* m_mainWindow;
    int m_channelCount;
    ConfigDialogEngine& m_engine;
    ConfigDialogHost& m_host;

    wxTreeCtrl* m_tree = nullptr;
    wxStaticText* m_info = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxTreeItemId m_rootItem, m_camerasItem, m_systemItem, m_storageItem, m_networkItem, m_usersItem;
    std::array<wxTreeItemId, kStationMaxChannels> m_cameraItems{};

    std::array<ConfigPageWindow*, 4> m_cameraPages{};
    std::vector<int> m_notebookSlots;  // notebook position -> camera page
    std::array<ConfigPageWindow*, 7> m_sidePages{};  // by ConfigPage, 2..5
    CamGloPanel* m_camGloPanel = nullptr;
    ChannelSetDlg* m_channelSetDlg = nullptr;

    std::unique_ptr<uint8_t[]> m_bufferStorage;
    uint8_t* m_previewBuffer = nullptr;  // from the first 4096-byte boundary of the storage
    size_t m_previewBytes = 0;

    int m_configPage = kConfigPageNone;
    bool m_firstShowing = true;
    bool m_previewsActive = false;
    bool m_selectingInCode = false;
};
