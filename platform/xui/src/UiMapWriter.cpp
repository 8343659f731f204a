#include "xui/UiMapWriter.h"

#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "UiMapFormat.h"

namespace xui {
namespace {

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// One line of the map: what is shown where on the screen, under which top-level window.
std::string Line(std::string name, int id, std::string label, std::string cls, const wxRect& screen, const std::string& top) {
    Control c;
    c.name = std::move(name);
    c.id = id;
    c.label = std::move(label);
    c.cls = std::move(cls);
    c.x = screen.x;
    c.y = screen.y;
    c.w = screen.width;
    c.h = screen.height;
    c.top = top;
    return FormatControlLine(c);
}

// The items of a tree that stand in its window, one line each (class "wxTreeItem", the item's
// text as label, the text's own rectangle on the screen), so tests read what a tree says and
// see whether its texts stand whole in it.
void DescribeItems(wxTreeCtrl* tree, const wxTreeItemId& item, const std::string& top, std::string& out) {
    if (!item.IsOk()) return;
    wxRect text;
    const wxRect client(wxPoint(0, 0), tree->GetClientSize());
    if (tree->GetBoundingRect(item, text, true) && text.GetBottom() >= 0 && text.GetTop() <= client.GetBottom())
        out += Line(Utf8(tree->GetName()) + ":item", 0, Utf8(tree->GetItemText(item)), "wxTreeItem",
                    wxRect(tree->ClientToScreen(text.GetTopLeft()), text.GetSize()), top);
    if (!tree->IsExpanded(item)) return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
        DescribeItems(tree, child, top, out);
}

void Describe(wxWindow* window, const std::string& top, std::string& out) {
    if (!window->IsShownOnScreen()) return;
    std::string label = Utf8(window->GetLabel());
    // A field shows its text (a date picker's too); a password field shows nothing here.
    if (auto* field = dynamic_cast<wxTextCtrl*>(window); field && !field->HasFlag(wxTE_PASSWORD))
        label = Utf8(field->GetValue());
    const wxClassInfo* info = window->GetClassInfo();
    out += Line(Utf8(window->GetName()), window->GetId(), std::move(label), info ? Utf8(info->GetClassName()) : std::string(),
                window->GetScreenRect(), top);
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(window)) DescribeItems(tree, tree->GetRootItem(), top, out);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) Describe(child, top, out);
}

class UiMapTimer : public wxTimer {
public:
    explicit UiMapTimer(std::string path) : path_(std::move(path)) {}

    void Notify() override {
        std::string text;
        for (wxWindow* top : wxTopLevelWindows) {
            auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
            Describe(top, frame ? Utf8(frame->GetTitle()) : std::string(), text);
        }
        if (text == last_) return;
        std::string temp = path_ + ".tmp";
        if (FILE* f = std::fopen(temp.c_str(), "wb")) {
            bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            ok = std::fclose(f) == 0 && ok;
            if (ok && std::rename(temp.c_str(), path_.c_str()) == 0) last_ = text;
        }
    }

private:
    std::string path_;
    std::string last_ = "\x01";  // never equal to a real map, so the first pass always writes
};

}  // namespace

void StartUiMapWriter() {
    static UiMapTimer* timer = nullptr;
    const char* path = std::getenv("DVR_UI_MAP");
    if (timer || !path || !*path) return;
    timer = new UiMapTimer(path);  // lives for the whole process, as the application does
    timer->Start(200);
}

}  // namespace xui
