/*
 * Writes messages to standard error as tab-separated lines, then passes them to an optional
 * process-wide hook.
 */
#include "plat/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {

std::mutex hookMutex;
MessageBoxHook currentHook;

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> guard(hookMutex);
    currentHook = std::move(hook);
}

void ShowMessageBox(const std::string& text, const char* caption) {
    const std::string title = caption != nullptr ? caption : "Error";
    std::fprintf(stderr, "MSGBOX\t%s\t%s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    MessageBoxHook hook;
    {
        // Copied under the mutex but called after it is released, so the hook may itself replace
        // the hook.
        std::lock_guard<std::mutex> guard(hookMutex);
        hook = currentHook;
    }
    if (hook) hook(title, text);
}

}  // namespace plat
