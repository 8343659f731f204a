#include "StationApp.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <wx/bitmap.h>
#include <wx/filefn.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/splash.h>
#include <wx/xrc/xmlres.h>

#include "CompactControlStyle.h"
#include "EngineCall.h"
#include "InitSetDialog.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "MessageBox.h"
#include "plat/mfc/AssertLog.h"
#include "plat/mfc/ModalDialogs.h"
#include "plat/mfc/TopLevelKeyboard.h"
#include "ProgramFolder.h"
#include "StartupNotices.h"
#include "StartupSettings.h"
#include "StationGlobals.h"
#include "StationLanguage.h"
#include "StderrLog.h"
#include "StationLocks.h"
#include "WxMessagePresenter.h"
#include "plat/MessageBox.h"
#include "plat/StopSignal.h"
#include "plat/TextRenderer.h"
#include "xui/UiMapWriter.h"

namespace {

constexpr const char* kInstanceName = "VORIM20081022";
constexpr const char* kWorkFolderOption = "--work-folder=";

// Top-level windows are released with Destroy, which the library completes at its clean-up.
struct DestroyWindow {
    void operator()(wxWindow* window) const { window->Destroy(); }
};

// A message that ends the start: shown at once, after the messages that waited for the run.
// Start-up messages show the caption "Message" untranslated and the text translated.
void StartupMessage(const wxString& text)
{
    ReleaseStartupMessages();
    ShowStartupMessage(wxGetTranslation(text));
}

// Standard error says which lock stopped the start and who holds it: the lock is one per
// temporary folder, so a station started anywhere on the machine with the same TMPDIR holds it.
void ReportInstanceLock(const plat::NamedMutex& lock, plat::NamedMutex::Result result)
{
    if (result == plat::NamedMutex::Result::Failed) {
        std::fprintf(stderr, "station: cannot take the single-instance lock %s: %s\n", lock.Path().c_str(),
                     std::strerror(lock.Error()));
        return;
    }
    std::fprintf(stderr,
                 "station: another station runs: %s holds the single-instance lock %s. One station runs per "
                 "temporary folder; start a second one with TMPDIR set to a folder of its own, a working folder "
                 "of its own (--work-folder=DIR; DVR_STATION_WORK for scripts/run-station) and ports of its own "
                 "(Control_Port and Translate_Port in that folder's config/NetBase.xml; DVR_CONTROL_PORT and "
                 "DVR_TRANSPORT_PORT for scripts/run-station).\n",
                 LockHolderText(lock).c_str(), lock.Path().c_str());
}

}  // namespace

void OnDrawBackground(void* user, HDC* dc, RECT* area)
{
    if (user && dc)
        static_cast<DisplayPanel*>(user)->DrawOverlay(*dc, area);
}


VORIMApp::VORIMApp() = default;

void VORIMApp::InitLocale()
{
    // The working folder is the program's folder, unless the command line names another
    // (--work-folder=DIR), so that a prepared working folder keeps its settings apart from
    // the build.
    m_programDir = ProgramFolder();
    wxString work = m_programDir;
    for (int i = 1; i < argc; ++i) {
        const wxString arg = argv[i];
        if (arg.StartsWith(kWorkFolderOption))
            work = arg.Mid(std::strlen(kWorkFolderOption));
    }
    wxSetWorkingDirectory(work);
    wxLocale::AddCatalogLookupPathPrefix(".");
    // A working folder apart from the program finds the catalogs built beside the program.
    wxLocale::AddCatalogLookupPathPrefix(m_programDir);
    // The system's locale, and the catalog in its language when the station has one.
    const LanguageChoice language = SetUpStationLanguage(m_locale, "dvr");
    if (!language.catalog.empty() && !plat::text::HasFontForLanguage(FontLanguageOf(language.catalog)))
        std::fprintf(stderr, "%s\n", NoFontNotice(language.catalog).c_str());
}

bool VORIMApp::OnInit()
{
    // A failed check of the GUI library goes to standard error; the station records on.
    plat::mfc::LogGuiAssertions("station");
    // The start-up routine is the whole run; OnRun hands its status back without an event loop.
    // The locale and working folder come first (the command line is known only from here on).
    InitLocale();
    InstallStderrLog();
    InstallWxMessagePresenter();
    InstallCompactControlStyle();
    // No window of the station handles idle or update-interface events: after each event the
    // library need not build and send them to every window (the buttons, the camera bar, ...).
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    // Lists the shown windows for tests when DVR_UI_MAP names a file; otherwise does nothing.
    xui::StartUiMapWriter();
    plat::SetMessageBoxHook([](const std::string& caption, const std::string& text) {
        ShowMessage(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_INFORMATION);
    });
    // SIGTERM or SIGINT: a stop asked for while the first-run dialog is up ends start-up there;
    // later, the main window ends the run as its EXIT does.
    plat::CatchStopSignals(&MainDlg::RequestExit);
    // Before the first dialog: a stop request closes the open ones from the innermost out.
    plat::mfc::ModalDialogTracker::Get();
    // With no window manager, a window clicked or shown takes the keyboard all the same.
    plat::mfc::InstallTopLevelKeyboard();
    m_exitCode = RunStation();
    // A start that ended before the main window booked this start's settings repairs books them now.
    WritePendingSettingsRepairRows();
    ReportUnshownStartupMessages();
    return true;
}

int VORIMApp::OnRun()
{
    return m_exitCode;
}

int VORIMApp::OnExit()
{
    plat::SetMessageBoxHook(nullptr);
    return wxApp::OnExit();
}

int VORIMApp::RunStation()
{
    // 1. One station at a time.
    const plat::NamedMutex::Result instance = TakeInstanceLock(m_instance, kInstanceName);
    if (instance != plat::NamedMutex::Result::Created) {
        ReportInstanceLock(m_instance, instance);
        StartupMessage("Process already exists!");
        return 1;
    }
    // One station per working folder too, whatever its temporary folder.
    if (!TakeWorkFolderLock(m_workFolderLock, wxGetCwd().utf8_string())) {
        m_instance.Release();
        StartupMessage("Another station runs in this working folder.");
        return 1;
    }
    // The settings files, mended or replaced where damaged, before anything reads them.
    if (!RecoverSettingsAtStart()) {
        ReleaseStartupMessages();  // the station cannot start: nothing waits for the boxes
        m_instance.Release();
        return 1;
    }
    // 2. The main window's layout for this screen (it shows its own message).
    m_layout = std::make_unique<MainLayout>();
    g_mainLayout = m_layout.get();
    if (!m_layout->LoadMainLayout()) {
        g_mainLayout = nullptr;
        m_layout.reset();
        m_instance.Release();
        return 1;
    }
    // 3. The user-interface resource; a missing one is logged by each window.
    wxXmlResource::Get()->InitAllHandlers();
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxXmlResource::Get()->Load("QELT");
    // 4.
    wxInitAllImageHandlers();
    // 5. The first-run dialog decides itself whether it is due (config/SysBase.xml); its getters
    // give the standard and mode chosen now, or stored before. It lives until the run ends.
    const std::unique_ptr<InitSetDialog, DestroyWindow> initSet(
        new InitSetDialog(nullptr, ID_INITSETDLG, _("Init settings"), wxDefaultPosition, wxSize(420, 400),
                          wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxTAB_TRAVERSAL));
    initSet->SetStopCheck([] { return plat::StopSignalled(); });
    initSet->ShowModal();
    if (plat::StopSignalled()) {
        // Asked to stop while the first-run dialog was up: nothing has started yet.
        m_instance.Release();
        return 0;
    }
    VideoStandard = initSet->GetVideoStandard();
    VideoMode = initSet->GetVideoMode();
    // 6. Splash for one second when the picture exists; start-up does not wait for it.
    if (wxFileExists("skin/splash.jpg")) {
        wxBitmap splash;
        if (splash.LoadFile("skin/splash.jpg", wxBITMAP_TYPE_JPEG) && splash.IsOk()) {
            new wxSplashScreen(splash, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 1000, nullptr, wxID_ANY,
                               wxDefaultPosition, wxDefaultSize, wxSIMPLE_BORDER);
            wxYield();
        }
    }
    // 7-9. The engine.
    int boardType = 0, boardSubType = 0;
    if (KvlInitGlobal(VideoStandard, &boardType, &boardSubType) != 0) {
        StartupMessage("Init boards failed!");
        m_instance.Release();
        return 1;
    }
    m_engineReady = 1;
    int channels = 0;
    engine_call::Succeeded("KvlGetChannels", KvlGetChannels(&channels));  // else the station's own count
    ChannelCount = StationChannelCount(channels);
    // 10-11. The main window and the live display in its panel.
    MainDlg* mainDlg = new MainDlg(nullptr, ID_MAINDLG, _("MainDlg"), wxPoint(0, 0), wxSize(1024, 768),
                                   wxNO_BORDER | wxTAB_TRAVERSAL | wxCLIP_CHILDREN);
    DisplayPanel* panel = mainDlg->GetDisplayPanel();
    if (KvlInitDisplay(panel->VideoWindow(), VideoMode) != 0) {
        // 12. The first-run dialog shows at the next start, so another mode can be chosen.
        RequestFirstRunDialog();
        StartupMessage("Init display failed!");
        m_engineReady = 0;
        (void)KvlUninitGlobal();  // the start ends here whatever it answers
        mainDlg->Destroy();
        m_instance.Release();
        return 1;
    }
    // 13.
    engine_call::Succeeded("KvlRegisterDrawBackgroundCallBackPtr",
                           KvlRegisterDrawBackgroundCallBackPtr(&OnDrawBackground, panel));
    if (VideoMode == KVL_DISPLAY_OVERLAY1 || VideoMode == KVL_DISPLAY_OVERLAY2)
        panel->SetOverlayMode(true);
    if (m_engineReady)
        mainDlg->SetEngineReady(true);
    mainDlg->ShowModal();
    // Whatever ended the modal loop, the engine is stopped in order before it is released.
    mainDlg->StopAll();
    const bool releasedByWindow = mainDlg->EngineReleased();
    mainDlg->Destroy();
    if (m_engineReady && !releasedByWindow)
        (void)KvlUninitGlobal();  // the run ends whatever it answers
    m_engineReady = 0;
    m_instance.Release();
    return 0;
}
