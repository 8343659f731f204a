#include "xui/UiMapWriter.h"

#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "UiMapFormat.h"

namespace xui {
namespace {

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

void Describe(wxWindow* window, const std::string& top, std::string& out) {
    if (!window->IsShownOnScreen()) return;
    Control c;
    c.name = Utf8(window->GetName());
    c.id = window->GetId();
    c.label = Utf8(window->GetLabel());
    if (const wxClassInfo* info = window->GetClassInfo()) c.cls = Utf8(info->GetClassName());
    wxRect r = window->GetScreenRect();
    c.x = r.x;
    c.y = r.y;
    c.w = r.width;
    c.h = r.height;
    c.top = top;
    out += FormatControlLine(c);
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
