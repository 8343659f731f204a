#include <filesystem>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "GuiFixture.h"
#include "StorageBasePanel.h"
#include "XmlSettingsFile.h"
#include "plat/fs/DriveMap.h"

namespace fs = std::filesystem;

class StorageBasePanelTest : public GuiPageTest {
protected:
    void SetUp() override
    {
        GuiPageTest::SetUp();
        if (IsSkipped())
            return;
        // C: is a 500 MB drive, E: a plain folder, D: a letter whose folder is missing.
        fs::create_directories(dir_ / "C");
        fs::create_directories(dir_ / "E");
        plat::fs::SetDriveMap({{'C', {(dir_ / "C").string(), uint64_t{524288000}}},
                               {'D', {(dir_ / "missing").string(), std::nullopt}},
                               {'E', {(dir_ / "E").string(), std::nullopt}}});
        ctx.channelCount = 4;
        path = Copy("StorageBase.xml");
        model = std::make_unique<StorageModel>(ctx, engine, [](char letter) {
            return plat::fs::PresentDrives().find(letter) != std::string::npos;
        });
        ASSERT_TRUE(model->Load(path));
        model->LoadConfig();
        page = new StorageBasePanel(frame_, services, *model);
        page->OnInitPage();
    }
    void TearDown() override
    {
        plat::fs::SetDriveMap({});
        GuiPageTest::TearDown();
    }

    std::string Stored(const wxString& section, const wxString& key) const
    {
        XmlSettingsFile file;
        file.Load(path);
        wxString value;
        file.GetValue(section, key, value);
        return value.utf8_string();
    }
    wxTextCtrl* Text(const char* name) { return XRCCTRL(*page, name, wxTextCtrl); }

    ConfigContext ctx;
    wxString path;
    std::unique_ptr<StorageModel> model;
    StorageBasePanel* page = nullptr;
};

TEST_F(StorageBasePanelTest, DriveBoxesActAtOnceOrAreRefused)
{
    wxCheckBox* c = page->DriveBox(0);
    wxCheckBox* d = page->DriveBox(1);
    wxCheckBox* e = page->DriveBox(2);
    EXPECT_EQ(c->GetLabel(), "C:\\");
    EXPECT_EQ(page->DriveBox(23)->GetLabel(), "Z:\\");
    EXPECT_EQ(e->GetId(), StorageBasePanel::kFirstDriveId + 2);
    EXPECT_EQ(page->DriveBox(7)->GetPosition(), wxPoint(30 + 70 * 2, 50 + 50 * 1));
    EXPECT_TRUE(c->IsEnabled());
    EXPECT_FALSE(d->IsEnabled());
    EXPECT_TRUE(e->IsEnabled());
    EXPECT_TRUE(c->GetValue());
    EXPECT_FALSE(e->GetValue());

    // A press on E: takes the drive in the engine and in the file at once.
    SendMouse(e, wxEVT_LEFT_DOWN, 5, 5, true);
    EXPECT_TRUE(e->GetValue());
    EXPECT_EQ(engine.Count("EnableDrives"), 1u);
    EXPECT_EQ(engine.calls.back(), "EnableDrives E /1");
    EXPECT_EQ(Stored("Disk_Selection", "E"), "1");
    EXPECT_TRUE(g_shownMessages.empty());

    // While a channel records or is armed, nothing changes.
    engine.calls.clear();
    engine.recordStatus = 2;
    SendMouse(c, wxEVT_LEFT_DOWN, 5, 5, true);
    EXPECT_TRUE(c->GetValue());
    EXPECT_EQ(engine.Count("EnableDrives"), 0u);
    ASSERT_EQ(g_shownMessages.size(), 1u);
    EXPECT_EQ(g_shownMessages[0].text, "Some channels are recording now, please stop recording!");
    EXPECT_EQ(g_shownMessages[0].caption, "DVR");

    // The engine busy clearing a disk refuses; the box and the file stay.
    engine.recordStatus = 0;
    engine.enableDrivesResult = KVL_ERR_DRIVES;
    SendMouse(c, wxEVT_LEFT_DOWN, 5, 5, true);
    EXPECT_TRUE(c->GetValue());
    EXPECT_EQ(Stored("Disk_Selection", "C"), "1");
    ASSERT_EQ(g_shownMessages.size(), 2u);
    EXPECT_EQ(g_shownMessages[1].text, "Clearing disk now, please try again later!");
    EXPECT_EQ(g_shownMessages[1].caption, "Message");

    // A drive without a folder is never handed over, and says nothing.
    engine.enableDrivesResult = 0;
    engine.calls.clear();
    page->OnDriveClick(1);
    EXPECT_FALSE(d->GetValue());
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(g_shownMessages.size(), 2u);

    // The keyboard's native toggle goes the same way as a press.
    e->SetValue(false);
    SendCommand(e, wxEVT_CHECKBOX, 0);
    EXPECT_FALSE(e->GetValue());
    EXPECT_EQ(engine.Count("EnableDrives"), 1u);
    EXPECT_EQ(engine.calls.back(), "EnableDrives /1");
    EXPECT_EQ(Stored("Disk_Selection", "E"), "0");

    // The choice outlives a Cancel: the reload before the next showing reads the saved file.
    SendMouse(e, wxEVT_LEFT_DOWN, 5, 5, true);
    page->LoadConfig();
    page->OnInitPage();
    EXPECT_TRUE(e->GetValue());

    // The mouse resting on a box shows its drive's size.
    page->OnDriveHover(0, true);
    EXPECT_EQ(Text("ID_TEXTCTRL_STORAGEBASEPANEL_DISKNAME")->GetValue(), "C:");
    EXPECT_EQ(Text("ID_TEXTCTRL_STORAGEBASEPANEL_TOTALSPACE")->GetValue(), "500 MB");
    page->OnDriveHover(1, true);
    EXPECT_EQ(Text("ID_TEXTCTRL_STORAGEBASEPANEL_TOTALSPACE")->GetValue(), "0 MB");
    page->OnDriveHover(1, false);
    EXPECT_EQ(Text("ID_TEXTCTRL_STORAGEBASEPANEL_FREESPACE")->GetValue(), wxString(' ', 13));
}

TEST_F(StorageBasePanelTest, RecyclingAndSnapshotFolderWaitForTheSave)
{
    wxComboBox* recycle = XRCCTRL(*page, "ID_COMBOBOX_STORAGEBASEPANEL_DELETEORNOT", wxComboBox);
    wxCheckBox* byHour = XRCCTRL(*page, "ID_CHECKBOX_STORAGEBASEPANEL_DELETEBY", wxCheckBox);
    EXPECT_EQ(recycle->GetSelection(), 1);
    EXPECT_TRUE(byHour->GetValue());
    EXPECT_TRUE(byHour->IsEnabled());
    EXPECT_EQ(Text("ID_TEXTCTRL_STORAGEBASEPANEL_SNAPFILESPATH")->GetValue(), "snapshot");

    recycle->SetSelection(0);
    SendCommand(recycle, wxEVT_COMBOBOX, 0);
    EXPECT_FALSE(byHour->IsEnabled());
    page->TakeSnapshotFolder("pictures");
    EXPECT_EQ(model->SnapshotPath(), "pictures");
    EXPECT_EQ(Stored("Clear_Disk", "DeleteFiles"), "1");  // nothing written before the save

    page->SaveConfig();
    EXPECT_EQ(Stored("Clear_Disk", "DeleteFiles"), "0");
    EXPECT_EQ(Stored("Snap_Files", "Path"), "pictures");
    EXPECT_EQ(engine.calls.back(), "SetClearDisk 0 0");

    // A Cancel after choosing recycling again: the reload shows the saved choice.
    recycle->SetSelection(1);
    SendCommand(recycle, wxEVT_COMBOBOX, 1);
    EXPECT_TRUE(byHour->IsEnabled());
    byHour->SetValue(false);
    SendCommand(byHour, wxEVT_CHECKBOX, 0);
    EXPECT_FALSE(model->DeleteByHour());
    page->LoadConfig();
    page->OnInitPage();
    EXPECT_EQ(recycle->GetSelection(), 0);
    EXPECT_FALSE(byHour->IsEnabled());
    EXPECT_TRUE(byHour->GetValue());
}
