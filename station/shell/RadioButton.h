#pragma once

#include <wx/bmpbuttn.h>

// A bitmap button with two faces and a state: 0 shows the normal face, 1 the selected one. The
// main window links its five layout buttons in a ring through the next pointers.
class CRadioButton : public wxBitmapButton {
public:
    CRadioButton(wxWindow* parent, wxWindowID id, const wxBitmap& normal, const wxBitmap& selected,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    unsigned char GetState() const { return m_state; }
    void SetState(unsigned char state);

    CRadioButton* GetNext() const { return m_next; }
    void SetNext(CRadioButton* next) { m_next = next; }

    // Selects this button and clears every other one of its ring; false when it already was.
    bool SelectInRing();

private:
    CRadioButton* m_next = nullptr;
    unsigned char m_state = 0;
    wxBitmap m_normal;
    wxBitmap m_selected;
};
