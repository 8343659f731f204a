/*
 * Looks up the GDK, GLib and GTK functions by name at run time and hands out one table of them, in
 * which a single missing symbol leaves complete false, so callers check that before they call
 * through the pointers.
 */
#include "plat/wx/ToolkitCalls.h"

#include <algorithm>
#include <iterator>

#include "plat/ToolkitSymbol.h"

namespace plat::wx {

const ToolkitCalls& Toolkit() {
    // The lookup runs once, at the first call. Threads that arrive meanwhile wait for it, and
    // nothing changes the table afterwards, so it is read without a lock.
    static const ToolkitCalls calls = [] {
        ToolkitCalls c;
        // Every call is looked up, so that each one missing is known, then all must be there.
        const bool found[] = {FindToolkitSymbol(c.windowXid, "gdk_x11_window_get_xid"),
                              FindToolkitSymbol(c.windowDisplay, "gdk_window_get_display"),
                              FindToolkitSymbol(c.windowScaleFactor, "gdk_window_get_scale_factor"),
                              FindToolkitSymbol(c.ensureNative, "gdk_window_ensure_native"),
                              FindToolkitSymbol(c.xDisplay, "gdk_x11_display_get_xdisplay"),
                              FindToolkitSymbol(c.displaySync, "gdk_display_sync"),
                              FindToolkitSymbol(c.x11DisplayType, "gdk_x11_display_get_type"),
                              FindToolkitSymbol(c.instanceIsA, "g_type_check_instance_is_a"),
                              FindToolkitSymbol(c.setDoubleBuffered, "gtk_widget_set_double_buffered")};
        c.complete = std::all_of(std::begin(found), std::end(found), [](bool f) { return f; });
        return c;
    }();
    return calls;
}

}  // namespace plat::wx
