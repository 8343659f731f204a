#pragma once
#include <functional>
#include <string>

namespace plat {

// Message boxes raised by libraries, which have no owner window and must never block a
// headless process: the text goes to stderr as "MSGBOX<TAB>caption<TAB>text", then to the
// host's hook when one is installed (the station shows a real box there).
using MessageBoxHook = std::function<void(const std::string& caption, const std::string& text)>;

void SetMessageBoxHook(MessageBoxHook hook);
// A null caption stands for the platform's default caption, "Error".
void ShowMessageBox(const std::string& text, const char* caption);

}  // namespace plat
