#include "plat/wx/ToolkitCalls.h"

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

namespace plat::wx {
namespace {

template <typename Fn>
bool Find(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
    return fn != nullptr;
}

}  // namespace

const ToolkitCalls& Toolkit() {
    static const ToolkitCalls calls = [] {
        ToolkitCalls c;
        // Every call is looked up, so that each one missing is known, then all must be there.
        const bool found[] = {Find(c.windowXid, "gdk_x11_window_get_xid"),
                              Find(c.windowDisplay, "gdk_window_get_display"),
                              Find(c.windowScaleFactor, "gdk_window_get_scale_factor"),
                              Find(c.ensureNative, "gdk_window_ensure_native"),
                              Find(c.xDisplay, "gdk_x11_display_get_xdisplay"),
                              Find(c.displaySync, "gdk_display_sync"),
                              Find(c.trapPush, "gdk_x11_display_error_trap_push"),
                              Find(c.trapPop, "gdk_x11_display_error_trap_pop"),
                              Find(c.x11DisplayType, "gdk_x11_display_get_type"),
                              Find(c.instanceIsA, "g_type_check_instance_is_a"),
                              Find(c.setDoubleBuffered, "gtk_widget_set_double_buffered")};
        c.complete = std::all_of(std::begin(found), std::end(found), [](bool f) { return f; });
        return c;
    }();
    return calls;
}

}  // namespace plat::wx
