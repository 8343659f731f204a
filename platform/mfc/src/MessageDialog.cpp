#include "plat/mfc/MessageDialog.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>
#include <wx/arrstr.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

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

// The text broken into lines at spaces, each no wider than widthMax in the font the box's text
// takes (a word longer than that keeps a line of its own). Measured on a memory device: the box
// has no native window before it shows, and measuring on it makes the toolkit complain.
wxString BreakLines(const wxString& text, int widthMax)
{
    wxMemoryDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxString broken;
    const wxArrayString lines = wxSplit(text, '\n', '\0');
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l > 0)
            broken += '\n';
        wxString line;
        for (const wxString& word : wxSplit(lines[l], ' ', '\0')) {
            const wxString longer = line.empty() ? word : line + ' ' + word;
            if (!line.empty() && dc.GetTextExtent(longer).GetWidth() > widthMax) {
                broken += line + '\n';
                line = word;
            } else {
                line = longer;
            }
        }
        broken += line;
    }
    return broken;
}

// Half the display the box shows on (the first display without an owner), and never narrower than a short paragraph, so a long text
// wraps into a readable column instead of running off the screen.
int TextWidthMax(wxWindow* window)
{
    const int display = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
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
    box.SetMessage(BreakLines(text, TextWidthMax(parent)));
    // Closed without a button (a stop request, Esc), a question without Cancel answers No: the
    // library would press its affirmative button, Yes.
    if ((style & wxYES_NO) && !(style & wxCANCEL))
        box.SetEscapeId(wxID_NO);
    return AnswerOf(box.ShowModal(), style);
}

}  // namespace plat::mfc
