#include "xui/LayoutAudit.h"

#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

namespace xui {
namespace {

// What a field draws around its text at the least: a one-pixel frame on each side.
constexpr int kFieldFrame = 1;

std::string Describe(const wxWindow* w)
{
    std::ostringstream s;
    const wxRect r = w->GetRect();
    s << w->GetName().ToStdString() << " (" << wxString(w->GetClassInfo()->GetClassName()).ToStdString() << " \""
      << w->GetLabel().utf8_string() << "\" at " << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
    return s.str();
}

template <typename T>
bool Is(const wxWindow* w)
{
    return dynamic_cast<const T*>(w) != nullptr;
}

bool IsGroupBox(const wxWindow* w) { return Is<wxStaticBox>(w); }

// Windows that hold the resource's controls; the children of other controls are the toolkit's
// own parts of one control.
bool IsContainer(const wxWindow* w) { return Is<wxPanel>(w) || Is<wxNotebook>(w); }

// Whether a control's size is held to its best size. Containers and scrolling views have their
// whole content as best size (they clip or scroll it by design). A text field's best size is a
// default of the library, not what its value needs, and the toolkit counts a fixed height into
// it; what a field needs is its font's line inside its frame (NeededTextHeight).
bool HeldToBestWidth(const wxWindow* w)
{
    return !IsContainer(w) && !Is<wxTreeCtrl>(w) && !Is<wxListCtrl>(w) && !Is<wxListBox>(w) && !Is<wxTextCtrl>(w);
}

bool HeldToBestHeight(const wxWindow* w) { return HeldToBestWidth(w); }

// A field one edits a line of text in, drawn inside its frame.
bool IsSingleLineField(const wxWindow* w)
{
    if (const auto* text = dynamic_cast<const wxTextCtrl*>(w))
        return !text->IsMultiLine();
    return Is<wxComboBox>(w) || Is<wxSpinCtrl>(w);
}

bool ShowsOneLine(const wxWindow* w)
{
    if (Is<wxChoice>(w) || Is<wxDatePickerCtrlBase>(w))
        return true;
    if (!Is<wxStaticText>(w) && !Is<wxCheckBox>(w) && !Is<wxRadioButton>(w) && !Is<wxButton>(w))
        return false;
    const wxString label = w->GetLabel();
    return !label.empty() && !label.Contains("\n");
}

// Every item a tree shows (its branches expanded) stands whole across the tree's width: a text
// cut at the right edge reads as another text.
void AuditTreeItems(const wxTreeCtrl* tree, const wxTreeItemId& item, std::vector<std::string>& faults)
{
    if (!item.IsOk())
        return;
    wxRect text;
    const int width = tree->GetClientSize().x;
    if (tree->GetBoundingRect(item, text, true) && text.GetRight() >= width)
        faults.push_back(Describe(tree) + " cuts its item \"" + tree->GetItemText(item).utf8_string() + "\", which needs " +
                         std::to_string(text.GetRight() + 1 - width) + " more pixels");
    if (item != tree->GetRootItem() && !tree->IsExpanded(item))
        return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
        AuditTreeItems(tree, child, faults);
}

void AuditChildren(const wxWindow* parent, const LayoutAuditOptions& options, std::vector<std::string>& faults)
{
    const wxSize client = parent->GetClientSize();
    std::vector<const wxWindow*> shown;
    for (const wxWindow* child : parent->GetChildren())
        if (child->IsShown() && !child->IsTopLevel())
            shown.push_back(child);
    // A notebook places its pages itself, in its page area.
    const bool notebook = Is<wxNotebook>(parent);
    for (const wxWindow* child : shown) {
        const wxRect r = child->GetRect();
        if (!notebook && (r.x < 0 || r.y < 0 || r.GetRight() >= client.x || r.GetBottom() >= client.y))
            faults.push_back(Describe(child) + " leaves " + parent->GetName().ToStdString() + " (" +
                             std::to_string(client.x) + "x" + std::to_string(client.y) + ")");
        const wxSize best = child->GetBestSize();
        if ((HeldToBestWidth(child) && r.width < best.x) || (HeldToBestHeight(child) && r.height < best.y))
            faults.push_back(Describe(child) + " is below its best size " + std::to_string(best.x) + "x" +
                             std::to_string(best.y));
        if (const int needed = NeededTextHeight(child); r.height < needed)
            faults.push_back(Describe(child) + " is shorter than its text, which needs " + std::to_string(needed) +
                             " pixels");
        if (IsContainer(child))
            AuditChildren(child, options, faults);
        if (const auto* tree = dynamic_cast<const wxTreeCtrl*>(child))
            AuditTreeItems(tree, tree->GetRootItem(), faults);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const wxWindow* a = shown[i];
            const wxWindow* b = shown[j];
            const wxRect ra = a->GetRect(), rb = b->GetRect();
            if (!ra.Intersects(rb))
                continue;
            if (IsGroupBox(a) != IsGroupBox(b)) {
                // A group box holds the controls it meets wholly.
                const wxRect box = IsGroupBox(a) ? ra : rb, inner = IsGroupBox(a) ? rb : ra;
                if (!box.Contains(inner))
                    faults.push_back(Describe(IsGroupBox(a) ? b : a) + " crosses the edge of " +
                                     Describe(IsGroupBox(a) ? a : b));
                continue;
            }
            if (IsGroupBox(a) && IsGroupBox(b))
                continue;  // nested group boxes
            const std::pair<std::string, std::string> pair{a->GetName().ToStdString(), b->GetName().ToStdString()};
            if (options.intendedOverlaps.count(pair) || options.intendedOverlaps.count({pair.second, pair.first}))
                continue;
            faults.push_back(Describe(a) + " overlaps " + Describe(b));
        }
}

}  // namespace

int NeededTextHeight(const wxWindow* control)
{
    const bool field = IsSingleLineField(control);
    if (!field && !ShowsOneLine(control))
        return 0;
    // The font's whole line: the tallest capital and the deepest descender.
    int width = 0, line = 0;
    control->GetTextExtent(wxString::FromUTF8("\xC3\x81gjpqy|"), &width, &line);
    return field ? line + 2 * kFieldFrame : line;
}

std::vector<std::string> AuditLayout(const wxWindow* parent, const LayoutAuditOptions& options)
{
    std::vector<std::string> faults;
    AuditChildren(parent, options, faults);
    return faults;
}

}  // namespace xui
