#pragma once

#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

// Carries out a stop that SIGTERM or SIGINT asked for (plat::CatchStopSignals), on the GUI thread
// and through the windows' own paths: the modal windows close one per tick from the innermost
// out, each with its cancel, and then the main window closes as its close box would close it.
class OrderlyStop {
public:
    // Looks for a stop request every tick from now on; the modal windows are tracked from now on.
    explicit OrderlyStop(wxTopLevelWindow* main);

private:
    void OnTick();

    wxWeakRef<wxTopLevelWindow> main_;
    wxTimer timer_;
};
