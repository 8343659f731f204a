#include "plat/mfc/MessageDialog.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

namespace plat::mfc {

namespace {

int AnswerOf(int id, long style)
{
    switch (id) {
    case wxID_OK: return wxOK;
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_CANCEL: return (style & wxCANCEL) || !(style & wxYES_NO) ? wxCANCEL : wxNO;
    default: return (style & wxYES_NO) ? wxNO : wxCANCEL;
    }
}

}  // namespace

int ShowMessageDialog(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    // Neither OK nor Yes/No asked for: a box must still have a button to close it.
    if (!(style & (wxOK | wxYES_NO)))
        style |= wxOK;
    // The generic box lays itself out and centres on its owner (or the screen) as it shows.
    wxGenericMessageDialog box(parent, text, caption, style | wxCENTRE);
    // Closed without a button (a stop request, Esc), a question without Cancel answers No: the
    // library would press its affirmative button, Yes.
    if ((style & wxYES_NO) && !(style & wxCANCEL))
        box.SetEscapeId(wxID_NO);
    return AnswerOf(box.ShowModal(), style);
}

}  // namespace plat::mfc
