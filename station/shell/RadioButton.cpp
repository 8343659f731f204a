/*
 * Keeps one button of a linked ring selected: SelectInRing sets its own state, then walks the next
 * pointers clearing the others until it is back at this button or meets a null link.
 */
#include "RadioButton.h"

CRadioButton::CRadioButton(wxWindow* parent, wxWindowID id, const wxBitmap& normal, const wxBitmap& selected,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxBitmapButton(parent, id, normal, pos, size, style, wxDefaultValidator, "button"),
      m_normal(normal),
      m_selected(selected)
{
}

void CRadioButton::SetState(unsigned char state)
{
    m_state = state ? 1 : 0;
    const wxBitmap& face = m_state ? m_selected : m_normal;
    if (face.IsOk())
        SetBitmapLabel(face);
    Refresh();
}

bool CRadioButton::SelectInRing()
{
    if (m_state == 1)
        return false;
    SetState(1);
    for (CRadioButton* b = m_next; b && b != this; b = b->m_next)
        b->SetState(0);
    return true;
}
