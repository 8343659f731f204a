/*
 * Turns each lock flag into the opposite enable or show flag of Kioskbar: a set lock passes 0.
 */
#include "KioskLocks.h"

#include "Kioskbar.h"

void ApplyKioskLocks(const KioskLockState& state)
{
    KskEnableCtrlAltDel(KSK_CODE_CTRL_ALT_DEL, 0, state.disableCtrlAltDel ? 0 : 1);
    KskEnableTaskKeys(KSK_CODE_TASK_KEYS, state.disableTaskKeys ? 0 : 1);
    KskShowTaskBar(KSK_CODE_TASK_BAR, state.hideTaskBar ? 0 : 1);
}
