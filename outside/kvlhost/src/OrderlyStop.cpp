/*
 * A repeating timer turns a stop signal into window closes, one modal dialog per tick before the
 * main window.
 */
#include "OrderlyStop.h"

#include "plat/StopSignal.h"
#include "plat/mfc/ModalDialogs.h"

namespace {
constexpr int kTickMs = 100;
}

OrderlyStop::OrderlyStop(wxTopLevelWindow* main) : main_(main) {
    plat::mfc::ModalDialogTracker::Get();
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
    timer_.Start(kTickMs);  // timers tick inside nested modal loops too
}

void OrderlyStop::OnTick() {
    if (!plat::StopSignalled()) return;
    // Returning lets the dialog's nested loop unwind before the next tick looks again.
    if (plat::mfc::CloseInnermostModalDialog()) return;
    timer_.Stop();
    if (main_) main_->Close(true);
}
