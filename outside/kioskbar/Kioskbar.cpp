// The kiosk-lock library as a stand-in: it keeps the three lock states and records each call,
// one line per call, to the file named by DVR_KIOSKBAR_TRACE when that is set. It touches
// nothing of the desktop.
#include "Kioskbar.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_lock;

void Record(const char* function, uint32_t code, int value, int result)
{
    const char* path = std::getenv("DVR_KIOSKBAR_TRACE");
    if (!path || !*path)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s code=0x%08x value=%d result=%d\n", function, code, value, result);
        std::fclose(f);
    }
}

int Check(const char* function, uint32_t code, uint32_t expected, int value)
{
    const int result = code == expected ? 0 : KSK_ERR_CODE;
    Record(function, code, value, result);
    return result;
}

}  // namespace

int KskEnableTaskKeys(uint32_t code, int enable)
{
    return Check("KskEnableTaskKeys", code, KSK_CODE_TASK_KEYS, enable);
}

int KskShowTaskBar(uint32_t code, int show)
{
    return Check("KskShowTaskBar", code, KSK_CODE_TASK_BAR, show);
}

int KskEnableCtrlAltDel(uint32_t code, int zero, int enable)
{
    return Check("KskEnableCtrlAltDel", code, zero == 0 ? KSK_CODE_CTRL_ALT_DEL : ~KSK_CODE_CTRL_ALT_DEL, enable);
}
