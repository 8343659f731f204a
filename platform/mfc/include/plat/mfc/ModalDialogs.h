#pragma once

#include <memory>
#include <vector>

#include <wx/modalhook.h>

class wxDialog;
class wxTimer;

namespace plat::mfc {

// Keeps every dialog shown modally, innermost last, so that a stop request can end the nested
// modal loops one by one, from the inside out, before the main window's own loop ends. Each
// dialog is also handed the keyboard once it is on screen.
class ModalDialogTracker : public wxModalDialogHook {
public:
    // The process's tracker, registered with the library at first use.
    static ModalDialogTracker& Get();

    // The dialog whose modal loop runs now; null when none.
    wxDialog* Innermost() const { return m_open.empty() ? nullptr : m_open.back().dialog; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    struct OpenDialog {
        wxDialog* dialog;
        std::unique_ptr<wxTimer> keyboardHandover;  // ends with the dialog's loop
    };
    std::vector<OpenDialog> m_open;
};

// Closes the innermost modal dialog unless it is `outermost` (null: any), through the dialog's
// own close path (its cancel), and ends its loop if that path left it open. True when a dialog was
// closed: its loop returns once the current event is handled.
bool CloseInnermostModalDialog(const wxDialog* outermost = nullptr);

}  // namespace plat::mfc
