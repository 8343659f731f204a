#pragma once
#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/window.h>

#include <functional>
#include <initializer_list>

namespace plat::mfc {

// A dialog built from a template of the resource library by numeric id. It is either a child
// window (a wxPanel on its parent, modeless, as a dialog with the child style) or a modal box
// (a wxDialog). Controls are reached by their numeric ids. Subclasses override the handlers.
class CDialog {
public:
    explicit CDialog(int templateId) : templateId_(templateId) {}
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Child creation: loads the template as a panel on parent, runs OnInitDialog. False when
    // the template is missing.
    bool Create(wxWindow* parent);
    // Modal run: loads the template as a dialog, runs OnInitDialog, shows it modally and
    // returns IDOK or IDCANCEL (IDCANCEL when the template is missing).
    int DoModal(wxWindow* parent);
    void EndDialog(int result);

    // The control of numeric id, a custom control's placeholder included; null when missing.
    wxWindow* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    wxWindow* Window() const { return window_; }
    int TemplateId() const { return templateId_; }

    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    // Fills the background and static controls' backgrounds (the dialog's WM_CTLCOLOR brush).
    void SetBackground(const wxColour& colour);

    // Radio group: the buttons of the group's ids, in order; index of the checked one or -1.
    // Toggle buttons and radio buttons both serve as group members.
    int GetRadioIndex(std::initializer_list<int> ids) const;
    void SetRadioIndex(std::initializer_list<int> ids, int index);
    bool GetCheck(int id) const;
    void SetCheck(int id, bool checked);
    wxString GetItemText(int id) const;
    void SetItemText(int id, const wxString& text);
    // Text fields' length limit (DDV_MaxChars); the field refuses more.
    void SetMaxChars(int id, unsigned long count);

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK_); }
    virtual void OnCancel() { EndDialog(IDCANCEL_); }
    virtual void OnClose() { OnCancel(); }
    virtual void OnDestroy() {}
    // Binds a button click of control id to a member.
    void OnCommand(int id, std::function<void()> handler);

private:
    static constexpr int IDOK_ = 1;
    static constexpr int IDCANCEL_ = 2;
    void BindStandardButtons();
    void KeepCommandsInside();
    int templateId_;
    wxWindow* window_ = nullptr;
    bool modal_ = false;
};

}  // namespace plat::mfc
