#include "WxMessagePresenter.h"

#include <wx/msgdlg.h>

#include "MessageBox.h"

namespace {

int PresentWithWx(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    return wxMessageBox(text, caption, style, parent);
}

}  // namespace

void InstallWxMessagePresenter() { SetMessagePresenter(&PresentWithWx); }
