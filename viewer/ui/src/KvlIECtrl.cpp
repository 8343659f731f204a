// The control shell: module start with the language library, the control and property page
// classes with their factories, self-registration and the four exports of an in-process server.
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kvlie/Viewer.h"
#include "plat/Registry.h"
#include "plat/TextRenderer.h"
#include "plat/com/ClassFactory.h"
#include "plat/com/ClientSite.h"
#include "plat/com/Registration.h"
#include "plat/mfc/Language.h"
#include "plat/mfc/MessageBox.h"
#include "plat/mfc/Resources.h"

using namespace plat::com;

namespace kvlie {

using namespace kvlres;

namespace {

const Guid kControlClsid = *Guid::Parse("{5E2A7C14-93B0-4D6F-8A21-C7E45B09D318}");
const Guid kPageClsid = *Guid::Parse("{A13F6D92-4C57-4E08-B3D9-2F61C8A47E05}");
const Guid kTypeLib = *Guid::Parse("{D8B4E217-6A39-45C1-9E70-4B1F3D52A6C8}");
const Guid kDispatchIid = *Guid::Parse("{3C95F0A8-E142-4B7D-A586-91D2E7C04B3F}");
const Guid kEventsIid = *Guid::Parse("{F62B19D4-0C83-4A5E-9D17-6E48B3A2C091}");
const Guid kCatSafeInit = *Guid::Parse("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
const Guid kCatSafeScript = *Guid::Parse("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
constexpr uint32_t kMiscStatus = 0x20191;
// The control's version as it is exchanged with persisted data: major in the high word.
constexpr uint32_t kControlVersion = 1u << 16 | 0u;

// What the type library describes: the dispatch interface (AboutBox, which the control does
// not implement), the event interface (no events) and the control's class.
std::vector<TypeInfo> TypeLibraryTypes() {
    TypeInfo dispatch{TypeInfo::Kind::DispatchInterface, kDispatchIid, "_DKvlIE", "Dispatch interface for KvlIE Control",
                      {"AboutBox"}, std::nullopt, std::nullopt};
    TypeInfo events{TypeInfo::Kind::DispatchInterface, kEventsIid, "_DKvlIEEvents", "Event interface for KvlIE Control",
                    {}, std::nullopt, std::nullopt};
    TypeInfo coclass{TypeInfo::Kind::CoClass, kControlClsid, "KvlIE", "KvlIE Control", {}, kDispatchIid, kEventsIid};
    return {dispatch, events, coclass};
}

std::string ModulePath() { return plat::mfc::ModulePathOf(reinterpret_cast<const void*>(&ModulePath)); }

// The language library for a language id.
const char* LanguageLibrary(int langId) {
    if (langId == plat::mfc::LANG_CHINESE_SIMPLIFIED) return "libKvlCN.so";
    if (langId == plat::mfc::LANG_CHINESE_TRADITIONAL) return "libKvlTW.so";
    return "libKvlEN.so";
}

// The GUI library's own texts (the OK and Cancel of its boxes and dialogs) and the day picker's
// dates follow the control's language: the library's catalog for it (Debian's wx3.2-i18n) and
// the C library's locale. English is the library's own language and needs neither.
void FollowLanguageInTheGuiLibrary(int langId) {
    const int language = langId == plat::mfc::LANG_CHINESE_SIMPLIFIED    ? wxLANGUAGE_CHINESE_SIMPLIFIED
                         : langId == plat::mfc::LANG_CHINESE_TRADITIONAL ? wxLANGUAGE_CHINESE_TRADITIONAL
                                                                        : wxLANGUAGE_UNKNOWN;
    if (language == wxLANGUAGE_UNKNOWN) return;
    static wxLocale locale;  // for the whole process, as the control's language is
    bool ready = false;
    {
        wxLogNull quiet;  // its warnings would wait for idle time as a window; the line below says it
        ready = locale.Init(language, wxLOCALE_LOAD_DEFAULT) && locale.IsLoaded("wxstd-3.2");
    }
    if (!ready)
        std::fprintf(stderr, "KvlIE: the system lacks the %s locale or the GUI library's catalog for it (wx3.2-i18n): "
                             "buttons and dates stay in English\n",
                     wxLocale::GetLanguageCanonicalName(language).utf8_str().data());
}

// The Chinese texts need a font with their characters (Debian's fonts-wqy-microhei, for one);
// without any, every label, button and menu of the control shows empty boxes.
void SayWhenNoFontShowsTheLanguage(int langId) {
    const char* language = langId == plat::mfc::LANG_CHINESE_SIMPLIFIED    ? "zh-cn"
                           : langId == plat::mfc::LANG_CHINESE_TRADITIONAL ? "zh-tw"
                                                                          : nullptr;
    if (!language || plat::text::HasFontForLanguage(language)) return;
    std::fprintf(stderr, "KvlIE: no font on this system has the characters of the %s texts (install a CJK font such "
                         "as fonts-wqy-microhei): they show as empty boxes\n",
                 language);
}

// CKvlIEApp: the module object; InitInstance runs once on first use.
struct CKvlIEApp {
    plat::mfc::ResourceLibrary* resources = nullptr;
    bool tried = false;
    bool InitInstance() {
        if (tried) return resources != nullptr;
        tried = true;
        const int langId = plat::mfc::GetUserDefaultLangID();
        resources = plat::mfc::ResourceLibrary::Load(LanguageLibrary(langId));
        if (!resources) return false;
        plat::mfc::AfxSetResourceHandle(resources);
        FollowLanguageInTheGuiLibrary(langId);
        SayWhenNoFontShowsTheLanguage(langId);
        return true;
    }
    ~CKvlIEApp() {  // ExitInstance, when the module is unloaded
        delete resources;
    }
};
CKvlIEApp theApp;

void OsdDrawCallback(void* context, plat::Dc* dc, const plat::Rect* rect) { CVideoWnd::OsdDrawCallback(context, dc, rect); }

// The control's persisted properties, exchanged in both directions the framework's way: the
// version first, then the standard properties (the extent; the control has no stock ones).
struct PropExchange {
    bool loading;
    PropertyBag* bag;
    void Exchange(const char* name, uint32_t& value, uint32_t fallback) {
        if (!loading) {
            (*bag)[name] = std::to_string(value);
            return;
        }
        value = fallback;
        auto it = bag->find(name);
        if (it == bag->end()) return;
        char* end = nullptr;
        unsigned long read = std::strtoul(it->second.c_str(), &end, 10);
        if (end && *end == '\0' && !it->second.empty()) value = static_cast<uint32_t>(read);
    }
};

class CKvlIECtrl final : public IEmbeddedControl, public IPersistProperties, private RefCounted {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEmbeddedControl) {
            *out = static_cast<IEmbeddedControl*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == IID_IPersistProperties) {
            *out = static_cast<IPersistProperties*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    // IPersistProperties: a new control (OnResetState), a page's parameters, saving them.
    HRESULT InitNew() override {
        PropertyBag none;
        DoPropExchange(PropExchange{true, &none});
        return S_OK;
    }
    HRESULT Load(const PropertyBag& bag) override {
        PropertyBag copy = bag;
        DoPropExchange(PropExchange{true, &copy});
        return S_OK;
    }
    HRESULT Save(PropertyBag& bag) override {
        DoPropExchange(PropExchange{false, &bag});
        return S_OK;
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    ~CKvlIECtrl() override { DestroyControlWindow(); }

    HRESULT SetClientSite(IClientSite* site) override {
        if (site) dialog_.LoginDlg().m_strPageUrl = site->GetContainerDisplayName();
        return S_OK;
    }

    int CreateControlWindow(void* parentWindow, int x, int y, int width, int height) override {
        auto* parent = static_cast<wxWindow*>(parentWindow);
        window_ = new wxPanel(parent, wxID_ANY, wxPoint(x, y), wxSize(width, height));
        window_->SetBackgroundColour(*wxWHITE);  // OnDraw: white under the dialog
        if (Profile().GetInt("Init", "Show", 1)) {
            CSetupDlg setup;
            setup.DoModal(window_);
        }
        g_nNorm = Profile().GetInt("Init", "Norm", 1);
        g_strStoragePath = ProfileStoragePath();
        if (Client().Init(g_nNorm) != 0) return Fail(IDS_CLIENT_START_FAILED, false);
        if (!dialog_.Create(window_)) return Fail(IDS_CLIENT_START_FAILED, false);
        dialogCreated_ = true;
        if (Client().InitDisplay(&dialog_.VideoWnd(), Profile().GetInt("Init", "VideoMode", 0)) != 0) {
            dialog_.LoginDlg().ShowWindow(false);
            Profile().WriteInt("Init", "Show", 1);
            return Fail(IDS_DISPLAY_START_FAILED, true);
        }
        Client().SetDrawCallback(&OsdDrawCallback, &dialog_.VideoWnd());
        if (Client().SetLayout(4, dialog_.CellMap()) != 0) {
            dialog_.LoginDlg().ShowWindow(false);
            return Fail(IDS_LAYOUT_FAILED, true);
        }
        Client().GetCellCount(&g_nCellCount);
        dialog_.VideoWnd().SetGrid(2);
        dialog_.Window()->Show();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(dialog_.Window(), 1, wxEXPAND);
        window_->SetSizer(sizer);
        window_->Layout();
        return 0;
    }

    void DestroyControlWindow() override {
        if (!window_) return;
        wxWindow* window = window_;
        window_ = nullptr;
        window->Destroy();  // the main dialog's destruction stops the client library
        dialogCreated_ = false;
    }

    HRESULT DoVerb(int verb, void* parentWindow) override {
        if (verb != kVerbProperties) return E_FAIL;
        plat::mfc::CDialog page(IDD_PROPPAGE);  // CKvlIEPropPage: a template with no controls of its own
        page.DoModal(static_cast<wxWindow*>(parentWindow));
        return S_OK;
    }

    CViewerMainDlg& Dialog() { return dialog_; }

private:
    void DoPropExchange(PropExchange px) {
        px.Exchange("_Version", loadedVersion_, kControlVersion);
        px.Exchange("_ExtentX", extentX_, kDefaultExtent);
        px.Exchange("_ExtentY", extentY_, kDefaultExtent);
        px.Exchange("_StockProps", stockProps_, 0);
    }
    static constexpr uint32_t kDefaultExtent = 2646;  // the framework's default, in 0.01 mm
    uint32_t loadedVersion_ = kControlVersion;
    uint32_t extentX_ = kDefaultExtent, extentY_ = kDefaultExtent, stockProps_ = 0;

    int Fail(int stringId, bool destroy) {
        plat::mfc::AfxMessageBox(stringId);
        if (destroy) {
            DestroyControlWindow();
        } else if (window_) {
            if (!dialogCreated_) Client().Exit();
            DestroyControlWindow();
        }
        return -1;
    }
    CViewerMainDlg dialog_;
    wxPanel* window_ = nullptr;
    bool dialogCreated_ = false;
};

// The property page object: exists for its class registration; it has no interface of its own.
class CKvlIEPropPage final : public IUnknown, private RefCounted {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
};

std::vector<FactoryEntry> Classes() {
    return {{kControlClsid, [] { return static_cast<IUnknown*>(static_cast<IEmbeddedControl*>(new CKvlIECtrl)); }},
            {kPageClsid, [] { return static_cast<IUnknown*>(new CKvlIEPropPage); }}};
}

void SeedProfile() {
    auto& p = Profile();
    p.WriteInt("Init", "Norm", p.GetInt("Init", "Norm", 1));
    p.WriteInt("Init", "Show", p.GetInt("Init", "Show", 1));
    p.WriteInt("Init", "VideoMode", p.GetInt("Init", "VideoMode", 0));
    p.WriteString("Longin", "Host", p.GetString("Longin", "Host", ""));
    p.WriteString("Longin", "Name", p.GetString("Longin", "Name", ""));
    p.WriteInt("Longin", "TransPort", p.GetInt("Longin", "TransPort", 9880));
    p.WriteInt("Longin", "CtrlPort", p.GetInt("Longin", "CtrlPort", 9881));
    p.WriteString("Storage", "Path", ProfileStoragePath());
}

}  // namespace
}  // namespace kvlie

using namespace kvlie;

#define KVL_EXPORT extern "C" __attribute__((visibility("default")))

KVL_EXPORT HRESULT DllRegisterServer() {
    if (!theApp.InitInstance()) return E_FAIL;
    plat::Registry store(plat::Registry::DefaultPath());
    ClassRegistry reg(store);
    std::string module = ModulePath();
    if (reg.RegisterTypeLib({kTypeLib, 1, 0, "KVLIELib", "KvlIE.hlp", "KvlIE ActiveX Control module", module,
                             TypeLibraryTypes()}) != S_OK)
        return SELFREG_E_TYPELIB;
    ClassInfo control;
    control.clsid = kControlClsid;
    control.progId = "KVLIE.KvlIECtrl.1";
    control.typeName = plat::mfc::LoadString(IDS_CONTROL_TYPE).utf8_string();
    control.modulePath = module;
    control.control = true;
    control.toolboxBitmap = IDB_TOOLBOX;
    control.miscStatus = kMiscStatus;
    control.typeLib = kTypeLib;
    ClassInfo page;
    page.clsid = kPageClsid;
    page.progId = "KVLIE.KvlIEPropPage.1";
    page.typeName = plat::mfc::LoadString(IDS_PROPPAGE_TYPE).utf8_string();
    page.modulePath = module;
    if (reg.RegisterClass(control) != S_OK || reg.RegisterClass(page) != S_OK) return SELFREG_E_CLASS;
    SeedProfile();
    if (HRESULT hr = reg.RegisterCategory(kCatSafeInit, 0x409, "Controls safely initializable from persistent data!"); hr) return hr;
    if (HRESULT hr = reg.RegisterClassImplCategory(kControlClsid, kCatSafeInit); hr) return hr;
    if (HRESULT hr = reg.RegisterCategory(kCatSafeScript, 0x409, "Controls safely scriptable!"); hr) return hr;
    if (HRESULT hr = reg.RegisterClassImplCategory(kControlClsid, kCatSafeScript); hr) return hr;
    return S_OK;
}

KVL_EXPORT HRESULT DllUnregisterServer() {
    plat::Registry store(plat::Registry::DefaultPath());
    ClassRegistry reg(store);
    if (HRESULT hr = reg.UnRegisterClassImplCategory(kControlClsid, kCatSafeInit); hr) return hr;
    if (HRESULT hr = reg.UnRegisterClassImplCategory(kControlClsid, kCatSafeScript); hr) return hr;
    if (reg.UnRegisterTypeLib(kTypeLib, 1, 0) != S_OK) return SELFREG_E_TYPELIB;
    if (reg.UnregisterClass(kControlClsid) != S_OK || reg.UnregisterClass(kPageClsid) != S_OK) return SELFREG_E_CLASS;
    return S_OK;
}

KVL_EXPORT HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    if (out) *out = nullptr;
    if (!theApp.InitInstance()) return CLASS_E_CLASSNOTAVAILABLE;  // no language library, no control
    return GetClassObject(Classes(), clsid, iid, out);
}

KVL_EXPORT HRESULT DllCanUnloadNow() { return ModuleCounts::CanUnloadNow(); }
