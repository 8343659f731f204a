/* Kioskbar: hides the task bar and blocks task-switching keys for a kiosk program. Each
   function takes its own caller code, by which the library recognises its caller; a wrong code
   is refused with KSK_ERR_CODE. Returns 0 on success. */
#ifndef KIOSKBAR_H
#define KIOSKBAR_H

#include <stdint.h>

#ifdef __cplusplus
#define KSK_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KSK_EXPORT __attribute__((visibility("default")))
#endif

#define KSK_CODE_TASK_KEYS 0x4B534B31u
#define KSK_CODE_TASK_BAR 0x4B534B32u
#define KSK_CODE_CTRL_ALT_DEL 0x4B534B33u
#define KSK_ERR_CODE (-1)

KSK_EXPORT int KskEnableTaskKeys(uint32_t code, int enable);
KSK_EXPORT int KskShowTaskBar(uint32_t code, int show);
KSK_EXPORT int KskEnableCtrlAltDel(uint32_t code, int zero, int enable);

#endif
