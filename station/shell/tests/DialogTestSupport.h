#pragma once

// Real dialogs under the virtual display: the GUI library started once, the merged resource
// file loaded, message boxes only mirrored to stderr, and control events sent as a user's.
#include <cstdlib>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "MessageBox.h"
#include "StderrLog.h"
#include "plat/testing/GuiStart.h"

inline bool StartGui()
{
    static const bool started = [] {
        if (!std::getenv("DISPLAY"))
            return false;
        if (!plat::testing::StartGuiLibrary("station_shell_dialogs_test"))
            return false;
        InstallStderrLog();
        SetMessageBoxHeadless(true);
        wxXmlResource::Get()->InitAllHandlers();
        return wxXmlResource::Get()->Load(DVR_BIN_DIR "/QELT");
    }();
    return started;
}

// Sends the event a control sends when the user works it, from the control itself.
inline void Send(wxWindow* control, wxEventType type, int value = 0, const wxString& text = wxString())
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    event.SetString(text);
    control->GetEventHandler()->ProcessEvent(event);
}

// Runs the dialog's ShowModal; once the dialog is up (and only then), action runs inside its
// modal loop. The action must end the loop. Returns ShowModal's result; shown tells whether the
// dialog came up at all.
inline int RunModal(wxDialog& dialog, std::function<void()> action, bool* shown = nullptr)
{
    struct State {
        bool active = true;
        bool up = false;
        std::function<void()> action;
    };
    auto state = std::make_shared<State>();
    state->action = std::move(action);
    dialog.Bind(wxEVT_INIT_DIALOG, [state, &dialog](wxInitDialogEvent& event) {
        event.Skip();
        if (state->active && !state->up) {
            state->up = true;
            dialog.CallAfter([state] { state->action(); });
        }
    });
    const int result = dialog.ShowModal();
    state->active = false;
    if (shown)
        *shown = state->up;
    return result;
}
