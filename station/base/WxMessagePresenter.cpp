#include "WxMessagePresenter.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include "MessageBox.h"
#include "plat/StopSignal.h"
#include "plat/mfc/MessageDialog.h"
#include "plat/mfc/ModalDialogs.h"

namespace {

constexpr int kStopCheckMs = 200;

// While a box is up, a stop request (SIGTERM, SIGINT) closes it. During the run the main window
// closes every open dialog on such a request; this covers the boxes of the start-up, before the
// main window runs, which would otherwise wait for an operator who may not be there.
class CloseOnStopRequest : public wxTimer {
public:
    CloseOnStopRequest() : m_below(plat::mfc::ModalDialogTracker::Get().Innermost()) { Start(kStopCheckMs); }
    void Notify() override
    {
        // Only the box itself, never the dialog it was opened from.
        if (plat::StopSignalled() && plat::mfc::CloseInnermostModalDialog(m_below))
            Stop();
    }

private:
    const wxDialog* m_below;
};

int PresentAsDialog(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    const CloseOnStopRequest closeOnStop;
    return plat::mfc::ShowMessageDialog(text, caption, style, parent);
}

}  // namespace

void InstallWxMessagePresenter() { SetMessagePresenter(&PresentAsDialog); }
