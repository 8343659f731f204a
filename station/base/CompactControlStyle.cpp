#include "CompactControlStyle.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// Tight padding and no minimum heights; the spin buttons' step buttons narrow, so that the
// value keeps room in the entry.
constexpr const char* kStyleSheet = R"css(
button { min-height: 0; min-width: 0; padding: 1px 6px; }
entry { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
spinbutton { min-height: 0; }
spinbutton entry { min-width: 0; padding-left: 4px; padding-right: 4px; }
spinbutton button { min-width: 0; padding: 0 4px; }
combobox button, combobox entry { min-height: 0; padding-top: 1px; padding-bottom: 1px; }
scale { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
treeview, list { min-height: 0; }
notebook tab { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
checkbutton, radiobutton { min-height: 0; padding-top: 0; padding-bottom: 0; }
)css";

// The toolkit is loaded by the GUI library; its functions are looked up in the process rather
// than linked, so the station builds without the toolkit's development files.
template <typename Fn>
Fn Lookup(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void InstallCompactControlStyle()
{
    using NewProvider = void* (*)();
    using LoadFromData = int (*)(void* provider, const char* data, long length, void** error);
    using DefaultScreen = void* (*)();
    using AddProvider = void (*)(void* screen, void* provider, unsigned priority);
    const auto newProvider = Lookup<NewProvider>("gtk_css_provider_new");
    const auto loadFromData = Lookup<LoadFromData>("gtk_css_provider_load_from_data");
    const auto defaultScreen = Lookup<DefaultScreen>("gdk_screen_get_default");
    const auto addProvider = Lookup<AddProvider>("gtk_style_context_add_provider_for_screen");
    if (!newProvider || !loadFromData || !defaultScreen || !addProvider)
        return;
    void* screen = defaultScreen();
    void* provider = newProvider();
    if (!screen || !provider)
        return;
    constexpr unsigned kApplicationPriority = 600;  // above the theme, below the user's own sheet
    if (loadFromData(provider, kStyleSheet, static_cast<long>(std::strlen(kStyleSheet)), nullptr))
        addProvider(screen, provider, kApplicationPriority);
    // The screen keeps its own reference; the provider lives for the rest of the process.
}
