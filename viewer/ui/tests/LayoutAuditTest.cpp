// The viewer's windows on the smallest screen the station supports, 1024 x 768, in each language
// library: the main dialog with its panels in a window of the host's size, and the dialogs it
// opens. The layout audit finds no control outside its parent, over another, below its best
// size or shorter than its font's line; and every control of the main window lies on the screen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kvlie/Viewer.h"
#include "plat/mfc/FolderDialog.h"
#include "plat/mfc/Resources.h"
#include "plat/testing/GuiStart.h"
#include "xui/LayoutAudit.h"
#include "xui/XvfbServer.h"

namespace {
using namespace kvlie;
using namespace kvlres;
namespace fs = std::filesystem;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// A display of 1024 x 768 of the test's own, started before the GUI library.
bool StartSmallScreen() {
    static std::unique_ptr<xui::XvfbServer> server;
    static const bool started = [] {
        server = std::make_unique<xui::XvfbServer>(kScreenWidth, kScreenHeight);
        if (!server->Running()) return false;
        ::setenv("DISPLAY", server->Display().c_str(), 1);
        if (!plat::testing::StartGuiLibrary("viewer_layout_audit_tests")) return false;
        wxInitAllImageHandlers();
        return true;
    }();
    return started;
}

void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
}

std::string Report(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults) text += f + "\n";
    return text;
}

class ViewerLayout : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!StartSmallScreen()) GTEST_SKIP() << "no Xvfb";
        profile_ = fs::temp_directory_path() / ("kvlie-audit-" + std::to_string(::getpid()) + ".ini");
        ::setenv("KVLIE_PROFILE", profile_.c_str(), 1);
        // The library is taken by bare name, as the control takes it: the built file first.
        ASSERT_TRUE(dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL));
        library_.reset(plat::mfc::ResourceLibrary::Load(fs::path(GetParam()).filename().string()));
        ASSERT_TRUE(library_);
        plat::mfc::AfxSetResourceHandle(library_.get());
    }
    void TearDown() override {
        plat::mfc::AfxSetResourceHandle(nullptr);
        std::error_code ignored;
        fs::remove(profile_, ignored);
    }
    fs::path profile_;
    std::unique_ptr<plat::mfc::ResourceLibrary> library_;
};

TEST_P(ViewerLayout, MainWindowFitsTheScreenAndItsDialogsShowEveryControlWhole) {
    // The main dialog in a window of its own size at the screen's corner, as the host shows it
    // where no window manager places it.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "viewer", wxPoint(0, 0));
    auto dialog = std::make_unique<CViewerMainDlg>();
    ASSERT_TRUE(dialog->Create(frame));
    frame->SetClientSize(dialog->Window()->GetSize());
    frame->Show();
    Settle();
    const std::vector<std::string> faults = xui::AuditLayout(frame);
    EXPECT_TRUE(faults.empty()) << Report(faults);
    // Every control, in the panels too, stands whole on the screen.
    const wxRect screen(0, 0, kScreenWidth, kScreenHeight);
    std::vector<wxWindow*> pending{frame};
    while (!pending.empty()) {
        wxWindow* window = pending.back();
        pending.pop_back();
        if (!window->IsShownOnScreen()) continue;
        EXPECT_TRUE(screen.Contains(window->GetScreenRect()))
            << window->GetName() << " at " << window->GetScreenRect().x << "," << window->GetScreenRect().y << " "
            << window->GetScreenRect().width << "x" << window->GetScreenRect().height;
        for (wxWindow* child : window->GetChildren()) pending.push_back(child);
    }
    frame->Destroy();
    Settle();
    dialog.reset();

    // The dialogs opened from it: property page, storage and setup.
    for (int id : {IDD_PROPPAGE, IDD_STORAGE, IDD_SETUP}) {
        auto* host = new wxDialog(nullptr, wxID_ANY, "host");
        plat::mfc::CDialog content(id);
        ASSERT_TRUE(content.Create(host)) << id;
        host->SetClientSize(content.Window()->GetSize());
        host->Show();
        Settle();
        const std::vector<std::string> found = xui::AuditLayout(host);
        EXPECT_TRUE(found.empty()) << "template " << id << ":\n" << Report(found);
        host->Destroy();
        Settle();
    }

    // The storage dialog's folder browser, in the library's language.
    std::unique_ptr<wxDialog> browser = plat::mfc::MakeFolderDialog(nullptr, plat::mfc::LoadString(IDS_CHOOSE_FOLDER), "/tmp");
    browser->Show();
    Settle();
    const std::vector<std::string> found = xui::AuditLayout(browser.get());
    EXPECT_TRUE(found.empty()) << "folder browser:\n" << Report(found);
    EXPECT_TRUE(wxRect(0, 0, kScreenWidth, kScreenHeight).Contains(browser->GetScreenRect()));
    browser->Hide();
    browser.reset();
    Settle();
}

INSTANTIATE_TEST_SUITE_P(Languages, ViewerLayout, ::testing::Values(KVLEN_MODULE, KVLCN_MODULE, KVLTW_MODULE),
                         [](const auto& info) { return fs::path(info.param).stem().string().substr(3); });

// The audit itself: a field lower than its font's line is caught, one tall enough is not.
TEST(ViewerLayoutAudit, CatchesAFieldShorterThanItsFontsLine) {
    if (!StartSmallScreen()) GTEST_SKIP() << "no Xvfb";
    auto* host = new wxDialog(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(300, 120));
    auto* panel = new wxPanel(host, wxID_ANY, wxPoint(0, 0), wxSize(300, 120));
    auto* field = new wxTextCtrl(panel, wxID_ANY, "guard", wxPoint(10, 10), wxSize(200, -1));
    host->Show();
    Settle();
    const int needed = xui::NeededTextHeight(field);
    ASSERT_GT(needed, 10);
    field->SetSize(10, 10, 200, needed);
    Settle();
    EXPECT_TRUE(xui::AuditLayout(host).empty()) << Report(xui::AuditLayout(host));
    field->SetSize(10, 10, 200, needed - 3);
    Settle();
    const std::vector<std::string> faults = xui::AuditLayout(host);
    ASSERT_EQ(faults.size(), 1u) << Report(faults);
    EXPECT_NE(faults[0].find("shorter than its text"), std::string::npos) << faults[0];
    host->Destroy();
    Settle();
}

}  // namespace
