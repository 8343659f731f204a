#include "ModalDialogs.h"

#include <algorithm>

#include <wx/dialog.h>
#include <wx/weakref.h>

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
    dialog->Raise();  // without a window manager the keyboard may still be with the owner
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus && focus->IsShownOnScreen() && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == dialog)
        return;
    if (wxWindow* first = FirstShownFocusable(dialog))
        first->SetFocus();
    else
        dialog->SetFocus();
}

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
    m_open.push_back(dialog);
    // Runs inside the dialog's own loop, once it is shown.
    wxWeakRef<wxDialog> shown(dialog);
    dialog->CallAfter([shown] {
        if (shown && shown->IsModal())
            FocusShownControl(shown.get());
    });
    return wxID_NONE;
}

void ModalDialogTracker::Exit(wxDialog* dialog)
{
    const auto it = std::find(m_open.rbegin(), m_open.rend(), dialog);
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
