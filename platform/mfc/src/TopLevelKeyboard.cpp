#include "plat/mfc/TopLevelKeyboard.h"


#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include "plat/mfc/ModalDialogs.h"
#include "plat/ToolkitSymbol.h"

namespace plat::mfc {
namespace {

// The toolkit's and the X library's functions, looked up in the process (the GUI library has
// loaded both) rather than linked, so the programs build without the toolkit's headers.
struct ToolkitCalls {
    void* (*widgetWindow)(void* widget) = nullptr;
    void* (*windowDisplay)(void* window) = nullptr;
    void* (*windowScreen)(void* window) = nullptr;
    unsigned long (*windowXid)(void* window) = nullptr;
    void* (*xDisplay)(void* display) = nullptr;
    unsigned long (*x11DisplayType)() = nullptr;
    int (*instanceIsA)(void* instance, unsigned long type) = nullptr;
    int (*screenSupportsHint)(void* screen, void* atom) = nullptr;
    void* (*internAtom)(const char* name) = nullptr;
    void (*trapPush)(void* display) = nullptr;
    void (*trapPopIgnored)(void* display) = nullptr;
    void* (*widgetToplevel)(void* widget) = nullptr;
    unsigned long (*widgetType)() = nullptr;
    unsigned (*signalLookup)(const char* name, unsigned long type) = nullptr;
    unsigned long (*addEmissionHook)(unsigned signal, unsigned detail, int (*hook)(void*, unsigned, const void*, void*),
                                     void* data, void (*destroy)(void*)) = nullptr;
    void* (*valueObject)(const void* value) = nullptr;
    void* (*valueBoxed)(const void* value) = nullptr;
    int (*setInputFocus)(void* dpy, unsigned long window, int revertTo, unsigned long time) = nullptr;
    int (*getInputFocus)(void* dpy, unsigned long* window, int* revertTo) = nullptr;
    int (*flush)(void* dpy) = nullptr;
    int (*sync)(void* dpy, int discard) = nullptr;
    bool complete = false;
};

using plat::FindToolkitSymbol;

const ToolkitCalls& Calls()
{
    static const ToolkitCalls calls = [] {
        ToolkitCalls c;
        c.complete = FindToolkitSymbol(c.widgetWindow, "gtk_widget_get_window") &
                     FindToolkitSymbol(c.windowDisplay, "gdk_window_get_display") & FindToolkitSymbol(c.windowScreen, "gdk_window_get_screen") &
                     FindToolkitSymbol(c.windowXid, "gdk_x11_window_get_xid") & FindToolkitSymbol(c.xDisplay, "gdk_x11_display_get_xdisplay") &
                     FindToolkitSymbol(c.x11DisplayType, "gdk_x11_display_get_type") &
                     FindToolkitSymbol(c.instanceIsA, "g_type_check_instance_is_a") &
                     FindToolkitSymbol(c.screenSupportsHint, "gdk_x11_screen_supports_net_wm_hint") &
                     FindToolkitSymbol(c.internAtom, "gdk_atom_intern_static_string") &
                     FindToolkitSymbol(c.trapPush, "gdk_x11_display_error_trap_push") &
                     FindToolkitSymbol(c.trapPopIgnored, "gdk_x11_display_error_trap_pop_ignored") &
                     FindToolkitSymbol(c.widgetToplevel, "gtk_widget_get_toplevel") & FindToolkitSymbol(c.widgetType, "gtk_widget_get_type") &
                     FindToolkitSymbol(c.signalLookup, "g_signal_lookup") &
                     FindToolkitSymbol(c.addEmissionHook, "g_signal_add_emission_hook") &
                     FindToolkitSymbol(c.valueObject, "g_value_get_object") & FindToolkitSymbol(c.valueBoxed, "g_value_get_boxed") &
                     FindToolkitSymbol(c.setInputFocus, "XSetInputFocus") & FindToolkitSymbol(c.getInputFocus, "XGetInputFocus") &
                     FindToolkitSymbol(c.flush, "XFlush") & FindToolkitSymbol(c.sync, "XSync");
        return c;
    }();
    return calls;
}

enum class Handover { Taken, Pending, NotOurs };

// Sets the X keyboard focus on the window, unless a window manager hands the focus out (it
// announces _NET_ACTIVE_WINDOW) or the display is not an X server. `time` is the X time of the
// user's action, 0 for now. With `confirm`, asks the server whether the focus is there now: a
// window not yet mapped refuses it (Pending).
Handover GiveKeyboard(wxTopLevelWindow* top, unsigned long time, bool confirm)
{
    constexpr int kRevertToParent = 2;
    const ToolkitCalls& x = Calls();  // complete: the handover is installed only then
    if (!top->GetHandle())
        return Handover::NotOurs;
    void* window = x.widgetWindow(top->GetHandle());
    if (!window)
        return Handover::Pending;  // not realised yet
    void* display = x.windowDisplay(window);
    if (!display || !x.instanceIsA(display, x.x11DisplayType()))
        return Handover::NotOurs;
    if (x.screenSupportsHint(x.windowScreen(window), x.internAtom("_NET_ACTIVE_WINDOW")))
        return Handover::NotOurs;
    void* dpy = x.xDisplay(display);
    const unsigned long xid = x.windowXid(window);
    const auto focused = [&] {
        unsigned long focus = 0;
        int revert = 0;
        x.getInputFocus(dpy, &focus, &revert);
        return focus == xid;
    };
    if (focused())
        return Handover::Taken;
    // The refusal of a window not yet mapped is expected and ignored.
    x.trapPush(display);
    x.setInputFocus(dpy, xid, kRevertToParent, time);
    x.trapPopIgnored(display);
    if (!confirm) {
        x.flush(dpy);
        return Handover::Taken;
    }
    x.sync(dpy, 0);
    return focused() ? Handover::Taken : Handover::Pending;
}

// The window shown last takes the keyboard once the X server has mapped it, which comes some
// time after the show; a few seconds at most, so it never pulls the keyboard back for long from
// a window the user chose instead.
class ShownWindowHandover : public wxTimer {
public:
    void Start(wxTopLevelWindow* window)
    {
        m_window = window;
        m_ticks = 0;
        wxTimer::Start(kTickMs);
    }
    void Cancel()
    {
        m_window = nullptr;
        Stop();
    }

    void Notify() override
    {
        if (!m_window || !m_window->IsShown() || !m_window->IsEnabled() || ++m_ticks > kMaxTicks) {
            Cancel();
            return;
        }
        if (!m_window->IsShownOnScreen())
            return;
        // Once the window has the keyboard the handover ends: later it is the user's to move.
        if (GiveKeyboard(m_window.get(), 0, true) != Handover::Pending)
            Cancel();
    }

private:
    static constexpr int kTickMs = 50;
    static constexpr int kMaxTicks = 5 * 1000 / kTickMs;
    wxWeakRef<wxTopLevelWindow> m_window;
    int m_ticks = 0;
};

ShownWindowHandover* g_handover = nullptr;

class ShownWindowWatch : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown())
            if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxDynamicCast(event.GetEventObject(), wxWindow)))
                g_handover->Start(top);
        return Event_Skip;
    }
};

// The window of this process whose toolkit widget is `toplevel`.
wxTopLevelWindow* TopLevelOf(void* toplevel)
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(window);
        if (top && top->GetHandle() == toplevel)
            return top;
    }
    return nullptr;
}

// What a button press event starts with: its kind, its window and its X time.
struct ButtonEventHead {
    int type;
    void* window;
    signed char sendEvent;
    unsigned int time;
};
// A signal argument as the type system keeps it: its type and two words of value.
struct SignalValue {
    unsigned long type;
    unsigned long data[2];
};

// Runs on every widget's button press before the widget's own handlers, whatever the control
// under the pointer is, native or drawn by the library; the GUI library never replaces it.
int OnButtonPress(void*, unsigned count, const void* values, void*)
{
    const auto* args = static_cast<const SignalValue*>(values);
    if (count < 2)
        return 1;
    const auto* event = static_cast<const ButtonEventHead*>(Calls().valueBoxed(&args[1]));
    // The press climbs from the widget under the pointer to its parents: one handover each.
    static const void* lastEvent = nullptr;
    static unsigned lastTime = 0;
    if (!event || (event == lastEvent && event->time == lastTime))
        return 1;
    lastEvent = event;
    lastTime = event->time;
    void* widget = Calls().valueObject(&args[0]);
    if (wxTopLevelWindow* top = widget ? TopLevelOf(Calls().widgetToplevel(widget)) : nullptr) {
        g_handover->Cancel();  // the user's choice wins over a window that showed itself
        // Under a modal dialog the window takes no input: the dialog takes the keyboard.
        wxTopLevelWindow* target = top;
        if (!top->IsEnabled())
            target = ModalDialogTracker::Get().Innermost();
        if (target && target->IsShownOnScreen())
            GiveKeyboard(target, event->time, false);
    }
    return 1;  // stays for the next press
}

}  // namespace

void InstallTopLevelKeyboard()
{
    if (g_handover || !Calls().complete)
        return;
    g_handover = new ShownWindowHandover;  // both live until the process ends
    wxEvtHandler::AddFilter(new ShownWindowWatch);
    const unsigned press = Calls().signalLookup("button-press-event", Calls().widgetType());
    if (press)
        Calls().addEmissionHook(press, 0, &OnButtonPress, nullptr, nullptr);
}

}  // namespace plat::mfc
