#pragma once
#include <wx/string.h>

#include <functional>

class wxWindow;

namespace plat::mfc {

inline constexpr int MB_OK = 0;
inline constexpr int MB_OKCANCEL = 1;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Shows the text of language string stringId (MB_OK or MB_OKCANCEL) and returns IDOK or
// IDCANCEL. Each box is first written to stderr as "MSGBOX<TAB>caption<TAB>text". While a
// recorder is set, it answers in place of a real box (tests, unattended hosts).
int AfxMessageBox(int stringId, int flags = MB_OK);
// The same with the text made from language string stringId (its values filled in).
int AfxMessageBox(int stringId, const wxString& text, int flags);
// The same with the string's "%d" replaced by the number.
int AfxMessageBoxNumber(int stringId, long number, int flags = MB_OK);

using MessageBoxRecorder = std::function<int(int stringId, const wxString& text, int flags)>;
void SetMessageBoxRecorder(MessageBoxRecorder recorder);

// Caption of the module's boxes (the application title); "KvlIE" unless set.
void SetMessageBoxCaption(const wxString& caption);

}  // namespace plat::mfc
