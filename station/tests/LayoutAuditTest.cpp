// Every window the station builds from its resource, shown on the display in English and in
// the Chinese catalog: each control lies wholly inside its parent, no two controls overlap
// (group boxes enclose theirs whole), each control has at least the toolkit's best size, each
// field and label is tall enough for its font's line, and the toolkit reports nothing on
// standard error while the windows are shown. The configuration
// pages are audited at the configuration dialog's size of each supported screen.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/translation.h>
#include <wx/xrc/xmlres.h>

#include "CompactControlStyle.h"
#include "GuiTestKit.h"
#include "SettingsValue.h"
#include "XmlSettingsFile.h"
#include "xui/LayoutAudit.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBin = DVR_BIN_DIR;

struct Window {
    const char* name;
    bool dialog;
};

// Every top-level object of the resource the station shows. The record grids are drawn by
// their page, and the preview panels are plain black areas inside their pages.
const Window kWindows[] = {
    {"ID_ALARMSETDLG", true},         {"ID_CHANNELSETDLG", true},
    {"ID_CONFIGDLG", true},           {"ID_DDNSREGDLG", true},
    {"ID_DVRLOGDLG", true},           {"ID_DVRLOGINDLG", true},
    {"ID_DATECHOICEDLG", true},       {"ID_INITSETDLG", true},
    {"ID_PSPDLG", true},              {"ID_SETSDDLG", true},
    {"ID_SPERECSETDLG", true},        {"ID_USERSETDLG", true},
    {"ID_CONFIGDLG_CAMGLOPANEL", false}, {"ID_CONFIGDLG_CAMMOVPANEL", false},
    {"ID_CONFIGDLG_CAMPTZPANEL", false}, {"ID_CONFIGDLG_CAMRECPANEL", false},
    {"ID_CONFIGDLG_CAMVIDEOPANEL", false}, {"ID_CONFIGDLG_NETBASEPANEL", false},
    {"ID_CONFIGDLG_STORAGEBASEPANEL", false}, {"ID_CONFIGDLG_SYSBASEPANEL", false},
    {"ID_CONFIGDLG_SYSUSERPANEL", false}, {"ID_PTZPANEL", false},
};

// Places where the resource lays controls over each other on purpose: the first lies over the
// second.
const xui::LayoutAuditOptions kAuditOptions{{}};

void Audit(const wxWindow* parent, std::vector<std::string>& faults)
{
    for (std::string& fault : xui::AuditLayout(parent, kAuditOptions))
        faults.push_back(std::move(fault));
}

// The configuration dialog's size on each supported screen, from the shipped layout.
std::vector<wxSize> ConfigDialogSizes()
{
    XmlSettingsFile layout;
    layout.Load((kBin / "config" / "TMainDlg.xml").string());
    std::vector<wxSize> sizes;
    for (int width : {1024, 1280, 1440}) {
        const std::vector<int> r =
            settings_value::IntList(layout, wxString::Format("ConfigDlg%d", width), "Rect", 4, 0);
        sizes.emplace_back(r[2], r[3]);
    }
    return sizes;
}

void UseCatalog(const char* language)
{
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    if (language) {
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(kBin.string());
        translations->SetLanguage(language);
        translations->AddCatalog("dvr");
    }
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        wxTheApp->Yield(true);
}

class LayoutAudit : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!StartTestGui("station_layout_audit_test", (kBin / "QELT").c_str()))
            GTEST_SKIP() << "no display";
        InstallCompactControlStyle();
    }
};

TEST_P(LayoutAudit, EveryWindowShowsEveryControlWholeAndAtItsSize)
{
    const char* language = GetParam();
    UseCatalog(language);
    if (language) {
        ASSERT_TRUE(wxTranslations::Get()->IsLoaded("dvr"));
    }
    ::testing::internal::CaptureStderr();
    std::vector<std::string> faults;
    for (const Window& window : kWindows) {
        std::vector<wxSize> hostSizes{wxDefaultSize};
        // Pages fill the configuration dialog's page area, whatever the screen.
        const bool page = std::string(window.name).rfind("ID_CONFIGDLG_", 0) == 0;
        if (window.dialog) {
            auto* dialog = new wxDialog;
            if (!wxXmlResource::Get()->LoadDialog(dialog, nullptr, window.name)) {
                faults.push_back(std::string(window.name) + " is not in the resource");
                delete dialog;
                continue;
            }
            if (std::string(window.name) == "ID_CONFIGDLG")
                hostSizes = ConfigDialogSizes();
            for (const wxSize& size : hostSizes) {
                if (size != wxDefaultSize)
                    dialog->SetSize(size);
                dialog->Show();
                Settle();
                std::vector<std::string> found;
                Audit(dialog, found);
                for (const std::string& f : found)
                    faults.push_back(std::string(window.name) + " " + std::to_string(dialog->GetSize().x) + "x" +
                                     std::to_string(dialog->GetSize().y) + ": " + f);
                dialog->Hide();
            }
            dialog->Destroy();
        } else {
            // Pages stand where the configuration dialog puts them, at its size on each screen:
            // camera pages in its notebook, the others at the notebook's place.
            std::vector<wxSize> sizes{wxSize(900, 700)};
            if (page)
                sizes = ConfigDialogSizes();
            const bool cameraPage = std::string(window.name).rfind("ID_CONFIGDLG_CAM", 0) == 0;
            for (const wxSize& size : sizes) {
                auto* host = new wxDialog(nullptr, wxID_ANY, "host", wxDefaultPosition, size);
                auto* area = new wxPanel(host, wxID_ANY);
                wxWindow* parent = area;
                wxNotebook* notebook = nullptr;
                if (cameraPage)
                    parent = notebook = new wxNotebook(area, wxID_ANY, wxPoint(220, 30), wxSize(620, 562));
                auto* panel = new wxPanel;
                if (!wxXmlResource::Get()->LoadPanel(panel, parent, window.name)) {
                    faults.push_back(std::string(window.name) + " is not in the resource");
                    delete panel;
                    host->Destroy();
                    break;
                }
                if (notebook)
                    notebook->AddPage(panel, "page");
                else if (page)
                    panel->SetSize(220, 30, 620, 562);
                host->Show();
                Settle();
                std::vector<std::string> found;
                Audit(area, found);
                for (const std::string& f : found)
                    faults.push_back(std::string(window.name) + (page ? " in a " + std::to_string(size.x) + "x" +
                                                                            std::to_string(size.y) + " dialog"
                                                                      : std::string()) +
                                     ": " + f);
                host->Destroy();
                Settle();
            }
        }
        Settle();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const std::string& f : faults)
        ADD_FAILURE() << (language ? language : "en") << ": " << f;
    EXPECT_EQ(err.find("GTK-CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("Gtk-CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("Gtk-WARNING"), std::string::npos) << err;
    EXPECT_EQ(err.find("GTK-WARNING"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Catalogs, LayoutAudit, ::testing::Values(nullptr, "zh_CN"),
                         [](const auto& info) { return std::string(info.param ? "Chinese" : "English"); });

}  // namespace
