/*
 * Writes each box to stderr first and only then decides whether to show it, so the line exists
 * even if the box is never answered. The headless flag and the presenter are atomics, as boxes may
 * be raised on one thread while another changes them.
 */
#include "MessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

bool HeadlessFromEnvironment()
{
    const char* value = std::getenv("DVR_NO_MSGBOX");
    return value && *value && std::strcmp(value, "0") != 0;
}

// A local static, so the environment is read once, at first use; SetMessageBoxHeadless then
// replaces that value.
std::atomic<bool>& HeadlessFlag()
{
    static std::atomic<bool> flag{HeadlessFromEnvironment()};
    return flag;
}

std::atomic<MessagePresenter> g_presenter{nullptr};

wxString EscapeField(const wxString& field)
{
    wxString escaped;
    escaped.reserve(field.length());
    for (const wxUniChar ch : field) {
        switch (ch.GetValue()) {
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        // Escaped as well, so that a backslash followed by n in the text stays distinct from a
        // real line break.
        case '\\': escaped += "\\\\"; break;
        default: escaped += ch;
        }
    }
    return escaped;
}

}  // namespace

wxString FormatMessageMirrorLine(const wxString& caption, const wxString& text)
{
    return "MSGBOX\t" + EscapeField(caption) + "\t" + EscapeField(text);
}

int DefaultMessageAnswer(long style)
{
    if (style & wxYES_NO)
        return (style & wxNO_DEFAULT) ? wxNO : wxYES;
    if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT))
        return wxCANCEL;
    return wxOK;
}

void SetMessagePresenter(MessagePresenter presenter) { g_presenter.store(presenter); }

void SetMessageBoxHeadless(bool headless) { HeadlessFlag().store(headless); }

bool IsMessageBoxHeadless() { return HeadlessFlag().load(); }

int ShowMessage(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    {
        // Boxes may come from several threads; one line each, never interleaved.
        static std::mutex mirrorLock;
        const std::lock_guard<std::mutex> guard(mirrorLock);
        const wxString line = FormatMessageMirrorLine(caption, text) + "\n";
        std::fputs(line.utf8_str().data(), stderr);
        std::fflush(stderr);
    }
    // Loaded once, so the pointer tested is the pointer called. The mirror lock is already
    // released, so an open box does not hold up other threads' lines.
    const MessagePresenter presenter = g_presenter.load();
    if (IsMessageBoxHeadless() || !presenter)
        return DefaultMessageAnswer(style);
    return presenter(text, caption, style, parent);
}
