#include "ModalDialogs.h"

#include <algorithm>

#include <wx/dialog.h>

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
