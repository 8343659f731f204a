#pragma once
// Call once after the wx application has started. When DVR_UI_MAP names a file, the file is
// rewritten (atomically, only on change, every 200 ms) with every shown window of the process,
// so tests can find a control's screen position by its name or label. Otherwise does nothing.
namespace xui {
void StartUiMapWriter();
}
