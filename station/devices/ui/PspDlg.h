#pragma once

#include <wx/dialog.h>

class wxCheckBox;
class wxSpinCtrl;
class wxTextCtrl;

// The edit dialog of one preset: number, memo, tour flag and stay time. OK ends it with 4,
// Cancel with 16; its callers treat every other result as OK.
class PspDlg : public wxDialog {
public:
    static constexpr int kId = 10051;
    static constexpr int kOk = 4;
    static constexpr int kCancel = 16;

    explicit PspDlg(wxWindow* parent);

    // Fills the fields; the index field is editable only for a new preset, the stay time only
    // for a preset in the tour.
    void Prepare(const wxString& title, const wxString& index, bool indexEditable, const wxString& memo, bool inTour,
                 int stayTime);
    wxString IndexText() const;
    wxString Memo() const;
    bool InTour() const;
    int StayTime() const;
    // What a user does in the fields (and the tests).
    void SetFields(const wxString& index, const wxString& memo, bool inTour, int stayTime);

private:
    void ShowStayTimeState();

    wxCheckBox* m_cruise = nullptr;
    wxTextCtrl* m_memo = nullptr;
    wxTextCtrl* m_index = nullptr;
    wxSpinCtrl* m_stayTime = nullptr;
};
