#include "plat/mfc/ModalDialogs.h"

#include <algorithm>

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace plat::mfc {

namespace {

wxWindow* FirstShownFocusable(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShownOnScreen())
            continue;
        if (child->CanAcceptFocus())
            return child;
        if (wxWindow* inner = FirstShownFocusable(child))
            return inner;
    }
    return nullptr;
}

// Keys go to the focused control of the window that has the keyboard. The dialog takes the
// keyboard, and when its focused control is one of a page it does not show (it opened on
// another page) the focus moves to the first control shown, or Esc would never reach it.
void FocusShownControl(wxDialog* dialog)
{
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus && focus->IsShownOnScreen() && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == dialog)
        return;
    if (wxWindow* first = FirstShownFocusable(dialog))
        first->SetFocus();
    else
        dialog->SetFocus();
}

// The modal loop starts before the X server has mapped the dialog, and a busy machine can take
// long to map a large one: a raise before that leaves the keyboard with the owner (there may be
// no window manager to move it). So while the dialog is not active it is raised on every tick,
// with its focus already on a shown control, for the first key that arrives with the keyboard.
class KeyboardHandover : public wxTimer {
public:
    explicit KeyboardHandover(wxDialog* dialog) : m_dialog(dialog) {}

    void Notify() override
    {
        // A dialog opened over this one has the keyboard now: raising this one would hide it.
        if (!m_dialog || !m_dialog->IsModal() || ModalDialogTracker::Get().Innermost() != m_dialog.get() ||
            ++m_ticks > kMaxTicks) {
            Stop();
            return;
        }
        if (!m_dialog->IsShownOnScreen())
            return;
        FocusShownControl(m_dialog.get());
        if (m_dialog->IsActive())
            Stop();
        else
            m_dialog->Raise();
    }

    static constexpr int kTickMs = 50;

private:
    // A minute of ticks: enough for the slowest start seen, and the handover cannot go on
    // pulling the keyboard back for ever from a window the operator chose instead.
    static constexpr int kMaxTicks = 60 * 1000 / kTickMs;

    wxWeakRef<wxDialog> m_dialog;
    int m_ticks = 0;
};

}  // namespace

ModalDialogTracker& ModalDialogTracker::Get()
{
    // Never unregistered: the library's hooks are consulted until the last dialog is gone.
    static ModalDialogTracker* tracker = [] {
        auto* t = new ModalDialogTracker;
        t->Register();
        return t;
    }();
    return *tracker;
}

int ModalDialogTracker::Enter(wxDialog* dialog)
{
    // Called before the dialog shows; the timer ticks inside the dialog's own loop.
    auto handover = std::make_unique<KeyboardHandover>(dialog);
    handover->Start(KeyboardHandover::kTickMs);
    m_open.push_back({dialog, std::move(handover)});
    return wxID_NONE;
}

void ModalDialogTracker::Exit(wxDialog* dialog)
{
    const auto it =
        std::find_if(m_open.rbegin(), m_open.rend(), [dialog](const OpenDialog& open) { return open.dialog == dialog; });
    if (it != m_open.rend())
        m_open.erase(std::next(it).base());
}

bool CloseInnermostModalDialog(const wxDialog* outermost)
{
    wxDialog* dialog = ModalDialogTracker::Get().Innermost();
    if (!dialog || dialog == outermost)
        return false;
    // Forced, so no dialog can refuse; each one's close handler is its cancel.
    dialog->Close(true);
    if (dialog->IsModal())
        dialog->EndModal(wxID_CANCEL);
    return true;
}

}  // namespace plat::mfc
