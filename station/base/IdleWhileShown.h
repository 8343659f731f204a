#pragma once

#include <wx/event.h>
#include <wx/window.h>

// A window that takes part in the toolkit's idle pass only while it shows. The station keeps its
// login, event log, alarm and PTZ windows made and hidden for the whole run; the idle pass that
// follows every batch of events would otherwise visit each of their controls (twice for a
// dialog: as a child of the main window and as a top-level window). A hidden window has nothing
// to update: it takes part again from the first idle pass after it shows.
template <class Base>
class IdleWhileShown : public Base {
public:
    using Base::Base;

    bool SendIdleEvents(wxIdleEvent& event) override
    {
        return this->IsShown() && Base::SendIdleEvents(event);
    }
};
