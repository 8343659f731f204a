#include "plat/mfc/MessageBox.h"

#include <wx/defs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/mfc/MessageDialog.h"
#include "plat/mfc/Resources.h"

namespace plat::mfc {
namespace {
MessageBoxRecorder g_recorder;
wxString g_caption = "KvlIE";

// DVR_NO_MSGBOX set (and not "0"): boxes go to standard error only and take their default
// answer, OK, as where nobody could press them.
bool MessageBoxesOff() {
    const char* value = std::getenv("DVR_NO_MSGBOX");
    return value && *value && std::strcmp(value, "0") != 0;
}
}  // namespace

void SetMessageBoxRecorder(MessageBoxRecorder recorder) { g_recorder = std::move(recorder); }
void SetMessageBoxCaption(const wxString& caption) { g_caption = caption; }

namespace {

int ShowBox(int stringId, const wxString& text, int flags) {
    std::fprintf(stderr, "MSGBOX\t%s\t%s\n", g_caption.utf8_str().data(), text.utf8_str().data());
    if (g_recorder) return g_recorder(stringId, text, flags);
    if (MessageBoxesOff()) return IDOK;
    long style = flags == MB_OKCANCEL ? (wxOK | wxCANCEL) : wxOK;
    // A box a stop request can close, owned by the shown main window and centred on it.
    int answer = ShowMessageDialog(text, g_caption, style | wxICON_INFORMATION);
    return answer == wxCANCEL ? IDCANCEL : IDOK;
}

}  // namespace

int AfxMessageBox(int stringId, int flags) { return ShowBox(stringId, LoadString(stringId), flags); }

int AfxMessageBox(int stringId, const wxString& text, int flags) { return ShowBox(stringId, text, flags); }

int AfxMessageBoxNumber(int stringId, long number, int flags) {
    wxString text = LoadString(stringId);
    text.Replace("%d", wxString::Format("%ld", number));
    return ShowBox(stringId, text, flags);
}

}  // namespace plat::mfc
