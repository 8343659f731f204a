#include "OrderlyStop.h"

#include <algorithm>

#include <wx/dialog.h>

#include "plat/StopSignal.h"

namespace {
constexpr int kTickMs = 100;
}

OrderlyStop::OrderlyStop(wxTopLevelWindow* main) : main_(main) {
    Register();
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
    timer_.Start(kTickMs);  // timers tick inside nested modal loops too
}

int OrderlyStop::Enter(wxDialog* dialog) {
    modal_.push_back(dialog);
    return wxID_NONE;  // the dialog shows as usual
}

void OrderlyStop::Exit(wxDialog* dialog) {
    const auto it = std::find(modal_.rbegin(), modal_.rend(), dialog);
    if (it != modal_.rend()) modal_.erase(std::next(it).base());
}

void OrderlyStop::OnTick() {
    if (!plat::StopSignalled()) return;
    if (!modal_.empty()) {
        wxDialog* innermost = modal_.back();
        // A forced close runs the dialog's cancel; a dialog that stays open ends its loop here.
        // A window shown by the toolkit's own loop (a message box) cannot be ended from here:
        // the stop goes on once it is answered.
        if (innermost->IsModal()) {
            innermost->Close(true);
            if (innermost->IsModal()) innermost->EndModal(wxID_CANCEL);
        }
        return;
    }
    timer_.Stop();
    if (main_) main_->Close(true);
}
