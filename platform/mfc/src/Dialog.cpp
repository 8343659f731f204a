/*
 * Builds a dialog from the XRC panel template of its numeric id and runs it either modeless, as a
 * child panel of a given window (Create), or modal, inside a wxDialog on the stack (DoModal). Both
 * paths point window_ at the loaded panel, wire the standard buttons and call OnInitDialog once
 * the controls exist. The item helpers then reach the controls through window_, which goes back to
 * null when the panel's life ends.
 */
#include "plat/mfc/Dialog.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/sstream.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <set>

#include "plat/mfc/Resources.h"

namespace plat::mfc {
namespace {

// Templates live in a resource object of the module's own, loaded on first use, so that they
// never mix with the host's resources.
wxXmlResource& Templates() {
    static wxXmlResource* resources = [] {
        auto* res = new wxXmlResource(wxXRC_USE_LOCALE | wxXRC_NO_SUBCLASSING);
        res->InitAllHandlers();
        return res;
    }();
    return *resources;
}

bool EnsureTemplate(int id) {
    static std::set<std::pair<const void*, int>> loaded;
    auto key = std::make_pair(static_cast<const void*>(AfxGetResourceHandle()), id);
    if (loaded.count(key)) return true;
    std::string text = LoadDialogTemplate(id);
    if (text.empty()) return false;
    wxStringInputStream in(wxString::FromUTF8(text));
    auto* doc = new wxXmlDocument;
    if (!doc->Load(in) || !Templates().LoadDocument(doc, TemplateName(id))) return false;
    // Recorded only after the load worked, so a failed template is tried again at the next
    // request.
    loaded.insert(key);
    return true;
}

}  // namespace

bool CDialog::Create(wxWindow* parent) {
    if (!EnsureTemplate(templateId_)) return false;
    auto* panel = Templates().LoadPanel(parent, TemplateName(templateId_));
    if (!panel) return false;
    window_ = panel;
    modal_ = false;
    BindStandardButtons();
    KeepCommandsInside();
    // Destroy events of child controls travel up to the panel too, so only the panel's own event
    // may clear window_. Without the check the first control to go would cut off a dialog still in
    // use.
    window_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetWindow() == window_) {
            OnDestroy();
            window_ = nullptr;
        }
        e.Skip();
    });
    OnInitDialog();
    return true;
}

int CDialog::DoModal(wxWindow* parent) {
    if (!EnsureTemplate(templateId_)) return IDCANCEL_;
    wxDialog dialog(parent, wxID_ANY, "KvlIE", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    auto* panel = Templates().LoadPanel(&dialog, TemplateName(templateId_));
    if (!panel) return IDCANCEL_;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    dialog.SetSizerAndFit(sizer);
    window_ = panel;
    modal_ = true;
    BindStandardButtons();
    // Closing from the title bar counts as Cancel. The event is not skipped, so ending the loop is
    // left to OnCancel.
    dialog.Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    OnInitDialog();
    int result = dialog.ShowModal();
    // The panel dies with the local dialog on return, so values must be read while the loop still
    // runs: from here on GetDlgItem gives null and GetRadioIndex -1.
    window_ = nullptr;
    return result == wxID_OK ? IDOK_ : IDCANCEL_;
}

// The modal wxDialog is the panel's parent, not window_ itself, and a result other than IDOK_ ends
// it as Cancel. A modeless dialog is only hidden, so its controls keep their state for a later
// ShowWindow(true).
void CDialog::EndDialog(int result) {
    if (!window_) return;
    if (modal_) {
        if (auto* dialog = dynamic_cast<wxDialog*>(window_->GetParent()))
            dialog->EndModal(result == IDOK_ ? wxID_OK : wxID_CANCEL);
    } else {
        window_->Hide();
    }
}

void CDialog::BindStandardButtons() {
    window_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    window_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
}

void CDialog::KeepCommandsInside() {
    // A control's command goes to its own dialog only, as it does on the platform: a child
    // dialog's control must not run the command of the same id in the dialog around it. The
    // dialog's own handlers still run (the event is skipped, not taken).
    auto stop = [](wxCommandEvent& e) {
        e.StopPropagation();
        e.Skip();
    };
    // The library tries the handler bound last first. These run before the OK and Cancel handlers,
    // which the skip lets through, while handlers added later by OnCommand take the event before
    // it gets here.
    window_->Bind(wxEVT_BUTTON, stop);
    window_->Bind(wxEVT_TOGGLEBUTTON, stop);
    window_->Bind(wxEVT_RADIOBUTTON, stop);
    window_->Bind(wxEVT_CHECKBOX, stop);
}

// Needs the panel, so a call before window_ is set has no effect; OnInitDialog is the earliest
// place for it. Check boxes send an event of their own, which is not bound here.
void CDialog::OnCommand(int id, std::function<void()> handler) {
    if (!window_) return;
    window_->Bind(wxEVT_BUTTON, [handler](wxCommandEvent&) { handler(); }, XRCID(ControlName(id)));
    window_->Bind(wxEVT_TOGGLEBUTTON, [handler](wxCommandEvent&) { handler(); }, XRCID(ControlName(id)));
    window_->Bind(wxEVT_RADIOBUTTON, [handler](wxCommandEvent&) { handler(); }, XRCID(ControlName(id)));
}

wxWindow* CDialog::GetDlgItem(int id) const {
    if (!window_) return nullptr;
    if (wxWindow* item = window_->FindWindow(XRCID(ControlName(id)))) return item;
    // A custom control of the template is loaded as a placeholder panel that keeps no numeric
    // id, only the control's name with "_container" appended.
    return window_->FindWindow(ControlName(id) + "_container");
}

void CDialog::ShowWindow(bool show) {
    if (window_) window_->Show(show);
}

bool CDialog::IsWindowVisible() const { return window_ && window_->IsShown(); }

void CDialog::SetBackground(const wxColour& colour) {
    if (!window_) return;
    window_->SetBackgroundColour(colour);
    for (wxWindow* child : window_->GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child) ||
            dynamic_cast<wxRadioButton*>(child))
            child->SetBackgroundColour(colour);
    }
}

// Answers the position in ids, not the id: with the second of three buttons on it returns 1, with
// none on -1. An id without a control still takes up a position.
int CDialog::GetRadioIndex(std::initializer_list<int> ids) const {
    int index = 0;
    for (int id : ids) {
        wxWindow* item = GetDlgItem(id);
        if (auto* radio = dynamic_cast<wxRadioButton*>(item); radio && radio->GetValue()) return index;
        if (auto* toggle = dynamic_cast<wxToggleButtonBase*>(item); toggle && toggle->GetValue()) return index;
        ++index;
    }
    return -1;
}

void CDialog::SetRadioIndex(std::initializer_list<int> ids, int index) {
    int at = 0;
    for (int id : ids) {
        wxWindow* item = GetDlgItem(id);
        // Switching a radio button on clears the others of its group; toggle buttons have no
        // group, so each is set outright below. Index 1 of three toggles gives off, on, off.
        if (auto* radio = dynamic_cast<wxRadioButton*>(item)) {
            if (at == index) radio->SetValue(true);
            else if (index < 0 || radio->GetValue()) radio->SetValue(false);
        }
        if (auto* toggle = dynamic_cast<wxToggleButtonBase*>(item)) toggle->SetValue(at == index);
        ++at;
    }
}

bool CDialog::GetCheck(int id) const {
    auto* box = Item<wxCheckBox>(id);
    return box && box->GetValue();
}

void CDialog::SetCheck(int id, bool checked) {
    if (auto* box = Item<wxCheckBox>(id)) box->SetValue(checked);
}

wxString CDialog::GetItemText(int id) const {
    if (auto* text = Item<wxTextCtrl>(id)) return text->GetValue();
    if (auto* item = GetDlgItem(id)) return item->GetLabel();
    return {};
}

void CDialog::SetItemText(int id, const wxString& value) {
    if (auto* text = Item<wxTextCtrl>(id)) {
        // ChangeValue, unlike SetValue, sends no text event, so filling the field does not set off
        // change handlers.
        text->ChangeValue(value);
    } else if (auto* item = GetDlgItem(id)) {
        item->SetLabel(value);
    }
}

void CDialog::SetMaxChars(int id, unsigned long count) {
    if (auto* text = Item<wxTextCtrl>(id)) text->SetMaxLength(count);
}

}  // namespace plat::mfc
