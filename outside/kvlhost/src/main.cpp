// kvlhost: loads the viewer control module the way a browser does. It registers or unregisters
// the module, or looks the control up by its ProgID in the class registry, creates it through
// the module's class factory, hands it the page URL through a client site and a window, and
// runs it. --screenshot writes the window's picture once it stands and ends the host.
#include <dlfcn.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "plat/com/ClassFactory.h"
#include "plat/com/ClientSite.h"
#include "plat/StopSignal.h"
#include "plat/mfc/AssertLog.h"
#include "plat/com/Registration.h"
#include "plat/mfc/TopLevelKeyboard.h"
#include "OrderlyStop.h"
#include "xui/UiMapWriter.h"

using namespace plat::com;

namespace {

struct Options {
    bool registerOnly = false, unregisterOnly = false;
    std::string url, module, screenshot;
};

constexpr char kProgId[] = "KVLIE.KvlIECtrl.1";

// Runs one of a module's exported registration functions; E_FAIL when it cannot be loaded.
HRESULT CallModule(const std::string& module, const char* function) {
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "kvlhost: %s\n", dlerror());
        return E_FAIL;
    }
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(handle, function));
    HRESULT hr = fn ? fn() : E_FAIL;
    dlclose(handle);
    return hr;
}
HRESULT RegisterModule(const std::string& module) { return CallModule(module, "DllRegisterServer"); }

// The control module built and installed beside the host's own file; empty when there is none.
std::string ControlBesideHost() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path module = self.parent_path() / "libKvlIE.so";
    return std::filesystem::exists(module, error) ? module.string() : std::string();
}

// The room a page gives the control: its main dialog, which fits a 1024 x 768 screen with a
// window frame around it. A smaller screen gets what it has.
wxSize ControlSizeOnScreen() {
    const wxSize control(1006, 660);
    const wxRect screen = wxDisplay(0u).GetClientArea();
    return wxSize(std::min(control.x, screen.width), std::min(control.y, screen.height));
}

class PageSite : public IClientSite {
public:
    explicit PageSite(std::string url) : url_(std::move(url)) {}
    std::string GetContainerDisplayName() override { return url_; }

private:
    std::string url_;
};

class HostApp : public wxApp {
public:
    explicit HostApp(Options options) : options_(std::move(options)), site_(options_.url) {}

    bool OnInit() override {
        // A failed check of the GUI library, in the host or the control, goes to standard error.
        plat::mfc::LogGuiAssertions("kvlhost");
        plat::CatchStopSignals();  // from the start: a stop asked for early is carried out once the window stands
        wxInitAllImageHandlers();
        // No window of the host or the control handles idle or update-interface events: the
        // library need not build them and send them to every window after each event (the
        // control's video window alone has about thirty new frames a second).
        wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
        wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
        xui::StartUiMapWriter();  // only with DVR_UI_MAP set: where each shown control is
        // With no window manager, a window clicked or shown takes the keyboard all the same.
        plat::mfc::InstallTopLevelKeyboard();
        std::string module = options_.module;
        if (module.empty()) {
            auto found = FindRegisteredControl();
            if (!found) return false;
            module = found->modulePath;
            clsid_ = found->clsid;
        }
        handle_ = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            std::fprintf(stderr, "kvlhost: %s\n", dlerror());
            return Fail("the control cannot be loaded; register a working one with: kvlhost --register --module PATH");
        }
        auto get = reinterpret_cast<HRESULT (*)(const Guid&, const Guid&, void**)>(dlsym(handle_, "DllGetClassObject"));
        void* out = nullptr;
        if (!get || get(clsid_, IID_IClassFactory, &out) != S_OK) return Fail("no class factory for the control");
        auto* factory = static_cast<IClassFactory*>(out);
        void* object = nullptr;
        HRESULT hr = factory->CreateInstance(nullptr, IID_IEmbeddedControl, &object);
        factory->Release();
        if (hr != S_OK) return Fail("the control cannot be created");
        control_ = static_cast<IEmbeddedControl*>(object);
        control_->SetClientSite(&site_);
        frame_ = new wxFrame(nullptr, wxID_ANY, "kvlhost");
        frame_->SetClientSize(ControlSizeOnScreen());
        frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            CloseControl();
            e.Skip();
        });
        frame_->Show();
        // SIGTERM or SIGINT: the open dialogs close, then the window, releasing the control.
        // Made before the control's window, whose first start asks for the video settings.
        stop_ = std::make_unique<OrderlyStop>(frame_);
        wxSize client = frame_->GetClientSize();
        if (control_->CreateControlWindow(frame_, 0, 0, client.x, client.y) != 0) {
            stop_.reset();
            CloseControl();
            frame_->Destroy();
            return Fail("the control window could not be created");
        }
        frame_->SendSizeEvent();
        if (!options_.screenshot.empty()) {
            // The picture is taken once the window stands: drawn by the control's render thread
            // and unchanged for a second, however long a loaded machine takes to get there.
            timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ScreenshotWhenStill(); });
            timer_.Start(kShotPollMs);
        }
        return true;
    }

    int OnExit() override {
        stop_.reset();
        CloseControl();
        return exitCode_;
    }
    int ExitCode() const { return exitCode_; }

private:
    // The registered control; on the first start, the control built beside the host is
    // registered first, as its installer would.
    std::optional<RegisteredClass> FindRegisteredControl() {
        plat::Registry store(plat::Registry::DefaultPath());
        const std::string beside = ControlBesideHost();
        if (auto found = ClassRegistry(store).FindClassByProgId(kProgId)) {
            std::error_code error;
            if (std::filesystem::exists(found->modulePath, error)) return found;
            // Its build or install was removed: the control beside the host takes its place.
            std::fprintf(stderr, "kvlhost: the registered control %s is gone%s\n", found->modulePath.c_str(),
                         beside.empty() ? "" : "; registering the one beside kvlhost");
        }
        if (!beside.empty() && RegisterModule(beside) == S_OK) {
            plat::Registry fresh(plat::Registry::DefaultPath());
            if (auto found = ClassRegistry(fresh).FindClassByProgId(kProgId)) return found;
        }
        std::fprintf(stderr, "kvlhost: the control is not registered; register it with: kvlhost --register --module %s\n",
                     beside.empty() ? "PATH/libKvlIE.so" : beside.c_str());
        exitCode_ = 1;
        return std::nullopt;
    }

    bool Fail(const char* why) {
        std::fprintf(stderr, "kvlhost: %s\n", why);
        exitCode_ = 1;
        return false;
    }
    void CloseControl() {
        if (!control_) return;
        control_->DestroyControlWindow();
        control_->Release();
        control_ = nullptr;
    }
    wxImage GrabWindow() {
        wxClientDC source(frame_);
        wxSize size = frame_->GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
        memory.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }
    static bool SamePicture(const wxImage& a, const wxImage& b) {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
    }
    // Writes the picture once it has held still for kStillShots polls after the first
    // kFirstShotMs, or, when it never does, after kLastShotMs.
    void ScreenshotWhenStill() {
        shotWaitedMs_ += kShotPollMs;
        if (shotWaitedMs_ < kFirstShotMs) return;
        wxImage now = GrabWindow();
        stillShots_ = SamePicture(now, lastShot_) ? stillShots_ + 1 : 0;
        lastShot_ = now;
        if (stillShots_ < kStillShots && shotWaitedMs_ < kLastShotMs) return;
        timer_.Stop();
        exitCode_ = now.SaveFile(options_.screenshot, wxBITMAP_TYPE_PNG) ? 0 : 1;
        frame_->Close(true);
    }
    static constexpr int kShotPollMs = 250;
    static constexpr int kFirstShotMs = 1500;
    static constexpr int kStillShots = 4;
    static constexpr int kLastShotMs = 60000;
    int shotWaitedMs_ = 0;
    int stillShots_ = 0;
    wxImage lastShot_;

    Options options_;
    PageSite site_;
    Guid clsid_ = *Guid::Parse("{5E2A7C14-93B0-4D6F-8A21-C7E45B09D318}");
    void* handle_ = nullptr;
    IEmbeddedControl* control_ = nullptr;
    wxFrame* frame_ = nullptr;
    wxTimer timer_;
    std::unique_ptr<OrderlyStop> stop_;
    int exitCode_ = 0;
};

constexpr char kUsage[] =
    "usage: kvlhost [--register|--unregister] [--module PATH] [--url URL] [--screenshot PNG]\n"
    "  Runs the viewer control in a window, as a browser page embeds it.\n"
    "  --register      register the control of --module and end\n"
    "  --unregister    unregister the control of --module and end\n"
    "  --module PATH   load the control from PATH instead of the registered one\n"
    "  --url URL       the address of the page that embeds the control\n"
    "  --screenshot PNG  write the window's picture to PNG once it stands, then end\n"
    "  --help          show this text\n"
    "Without --module the registered control runs; the first start registers the control built\n"
    "beside kvlhost.\n";

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--register") options.registerOnly = true;
        else if (arg == "--unregister") options.unregisterOnly = true;
        else if (arg == "--url") options.url = next();
        else if (arg == "--module") options.module = next();
        else if (arg == "--screenshot") options.screenshot = next();
        else {
            std::fprintf(stderr, "kvlhost: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (options.registerOnly || options.unregisterOnly) {
        // Registration needs no window system: it runs before the GUI library starts.
        if (options.module.empty()) {
            std::fprintf(stderr, "kvlhost: --module is needed\n");
            return 1;
        }
        HRESULT hr = options.registerOnly ? RegisterModule(options.module) : CallModule(options.module, "DllUnregisterServer");
        std::printf("%s 0x%08X\n", options.registerOnly ? "register" : "unregister", static_cast<unsigned>(hr));
        return hr == S_OK ? 0 : 1;
    }
    auto* app = new HostApp(options);
    wxApp::SetInstance(app);
    int status = wxEntry(argc, argv);
    return status != 0 ? status : 0;
}
