#include "plat/mfc/MessageDialog.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>
#include <wx/textwrapper.h>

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

// The text broken into lines at spaces, each no wider than widthMax in the window's font.
class LineBreaker : public wxTextWrapper {
public:
    wxString Break(wxWindow* window, const wxString& text, int widthMax)
    {
        Wrap(window, text, widthMax);
        return m_text;
    }

protected:
    void OnOutputLine(const wxString& line) override { m_text += line; }
    void OnNewLine() override { m_text += '\n'; }

private:
    wxString m_text;
};

// Half the display the box shows on, and never narrower than a short paragraph, so a long text
// wraps into a readable column instead of running off the screen.
int TextWidthMax(wxWindow* window)
{
    const int display = wxDisplay::GetFromWindow(window);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    return std::max(480, area.width / 2);
}

}  // namespace

int ShowMessageDialog(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    // Neither OK nor Yes/No asked for: a box must still have a button to close it.
    if (!(style & (wxOK | wxYES_NO)))
        style |= wxOK;
    // The library's native box shows an icon when none is asked for (a question mark for Yes/No,
    // else the information sign); the generic box shows none, so it is asked for here.
    // The generic box takes no "no icon" flag: without an icon flag it shows none.
    if (style & wxICON_NONE)
        style &= ~wxICON_NONE;
    else if (!(style & wxICON_MASK))
        style |= (style & wxYES_NO) ? wxICON_QUESTION : wxICON_INFORMATION;
    // The generic box lays itself out and centres on its owner (or the screen) as it shows.
    wxGenericMessageDialog box(parent, text, caption, style | wxCENTRE);
    // The box lays out its text as given, one line per line, however long.
    box.SetMessage(LineBreaker().Break(&box, text, TextWidthMax(parent ? parent : static_cast<wxWindow*>(&box))));
    // Closed without a button (a stop request, Esc), a question without Cancel answers No: the
    // library would press its affirmative button, Yes.
    if ((style & wxYES_NO) && !(style & wxCANCEL))
        box.SetEscapeId(wxID_NO);
    return AnswerOf(box.ShowModal(), style);
}

}  // namespace plat::mfc
