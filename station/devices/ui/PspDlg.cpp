/*
 * Shows and collects the values of one preset without storing or range-checking them. The caller
 * runs Prepare, shows the dialog, compares the result with kCancel and then reads the accessors;
 * the controls themselves hold the values in between.
 */
#include "PspDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "DeviceWindows.h"

PspDlg::PspDlg(wxWindow* parent) {
    // When the layout does not load, the control pointers stay null and no handler is bound, which
    // is why the other methods test each pointer.
    if (!LoadDialogLayout(this, parent, "ID_PSPDLG", kId, _("PspDlg"), wxDefaultPosition, wxSize(240, 300),
                          wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER))
        return;
    m_cruise = XRCCTRL(*this, "ID_CHECKBOX_PSPDLG_CRUISE", wxCheckBox);
    m_memo = XRCCTRL(*this, "ID_TEXTCTRL_PSPDLG_MEMO", wxTextCtrl);
    m_index = XRCCTRL(*this, "ID_TEXTCTRL_PSPDLG_INDEX", wxTextCtrl);
    m_stayTime = XRCCTRL(*this, "ID_SPINCTRL_PSPDLG_STAYTIME", wxSpinCtrl);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kOk); }, XRCID("ID_BUTTON_PSPDLG_OK"));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kCancel); }, XRCID("ID_BUTTON_PSPDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_PSPDLG_CANCEL"));  // Esc is this button
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        ShowStayTimeState();
        e.Skip();
    }, XRCID("ID_CHECKBOX_PSPDLG_CRUISE"));
}

void PspDlg::Prepare(const wxString& title, const wxString& index, bool indexEditable, const wxString& memo,
                     bool inTour, int stayTime) {
    SetTitle(title);
    if (m_index) {
        m_index->ChangeValue(index);
        m_index->Enable(indexEditable);
    }
    SetFields(index, memo, inTour, stayTime);
}

// ChangeValue sends no text event, and setting the checkbox from code sends no checkbox event, so
// the stay time's enabled state has to be updated by hand at the end.
void PspDlg::SetFields(const wxString& index, const wxString& memo, bool inTour, int stayTime) {
    if (m_index) m_index->ChangeValue(index);
    if (m_memo) m_memo->ChangeValue(memo);
    if (m_cruise) m_cruise->SetValue(inTour);
    if (m_stayTime) m_stayTime->SetValue(stayTime);
    ShowStayTimeState();
}

void PspDlg::ShowStayTimeState() {
    if (m_stayTime && m_cruise) m_stayTime->Enable(m_cruise->GetValue());
}

wxString PspDlg::IndexText() const { return m_index ? m_index->GetValue() : wxString(); }
wxString PspDlg::Memo() const { return m_memo ? m_memo->GetValue() : wxString(); }
bool PspDlg::InTour() const { return m_cruise && m_cruise->GetValue(); }
// Without the control the stay time reads as 10.
int PspDlg::StayTime() const { return m_stayTime ? m_stayTime->GetValue() : 10; }
