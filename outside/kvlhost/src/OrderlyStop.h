#pragma once

#include <vector>

#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

class wxDialog;

// Carries out a stop that SIGTERM or SIGINT asked for (plat::CatchStopSignals), on the GUI thread and through the
// windows' own paths: the modal windows close one per tick from the innermost out, each with
// its cancel, and then the main window closes as its close box would close it.
class OrderlyStop : private wxModalDialogHook {
public:
    // Looks for a stop request every tick from now on.
    explicit OrderlyStop(wxTopLevelWindow* main);  // the hook unregisters itself when destroyed

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    void OnTick();

    wxWeakRef<wxTopLevelWindow> main_;
    std::vector<wxDialog*> modal_;  // the windows shown modally, innermost last
    wxTimer timer_;
};
