// Dialog templates of the viewer: absolute layouts, as the platform's dialog templates are, with
// the captions of this library's language. Control names are "IDC_<id>", templates "DLG_<id>".
#include <sstream>

#include "LangTexts.h"

namespace kvllang {
namespace {

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Caption(int id) {
    auto it = Texts().find(id);
    return it == Texts().end() ? std::string() : Escape(it->second);
}

class Xrc {
public:
    Xrc(int id, int w, int h, int x = -1, int y = -1) {
        out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" "
                "version=\"2.5.3.0\">\n<object class=\"wxPanel\" name=\"DLG_"
             << id << "\">\n";
        if (x >= 0) out_ << "<pos>" << x << "," << y << "</pos>";
        out_ << "<size>" << w << "," << h << "</size><style>wxTAB_TRAVERSAL</style>\n";
    }
    Xrc& Control(const char* cls, const std::string& name, int x, int y, int w, int h,
                 const std::string& extra = {}) {
        out_ << "<object class=\"" << cls << "\" name=\"" << name << "\"><pos>" << x << "," << y << "</pos><size>"
             << w << "," << h << "</size>" << extra << "</object>\n";
        return *this;
    }
    Xrc& Id(const char* cls, int id, int x, int y, int w, int h, const std::string& extra = {}) {
        return Control(cls, "IDC_" + std::to_string(id), x, y, w, h, extra);
    }
    Xrc& Label(int caption, int x, int y, int w, int h = 18) {
        return Control("wxStaticText", "wxID_STATIC", x, y, w, h, "<label>" + Caption(caption) + "</label>");
    }
    Xrc& Button(int id, int caption, int x, int y, int w, int h) {
        return Id("wxButton", id, x, y, w, h, "<label>" + Caption(caption) + "</label>");
    }
    Xrc& Standard(const char* name, int caption, int x, int y, int w, int h) {
        return Control("wxButton", name, x, y, w, h, "<label>" + Caption(caption) + "</label>");
    }
    // A picture button: no caption and no padding, so its bitmap fills it.
    Xrc& Picture(int id, int x, int y, int w, int h) {
        return Id("wxButton", id, x, y, w, h, "<style>wxBU_EXACTFIT|wxBU_NOTEXT</style>");
    }
    Xrc& Custom(int id, int x, int y, int w, int h) { return Id("unknown", id, x, y, w, h); }
    std::string Text() {
        out_ << "</object>\n</resource>\n";
        return out_.str();
    }

private:
    std::ostringstream out_;
};

// The main dialog fits the smallest screen the station supports, 1024 x 768, with room for a
// window frame: the device tree and the login panel on the left, the video window in the middle
// (an 11:9 picture, as the cameras give, that divides into 2, 3 and 4 tiles a side), the playback
// and PTZ panels on the right.
std::string MainDialog() {
    Xrc x(201, 1006, 660);
    const int buttons[] = {204, 201, 202, 203, 209, 222, 241, 252};
    // Picture buttons take their bitmap and the native button's margins: 52 x 42 for 32-pixel pictures.
    for (int i = 0; i < 8; ++i) x.Picture(buttons[i], 4 + 56 * i, 4, 52, 42);
    const char* cells[] = {"1", "4", "9", "16"};
    for (int i = 0; i < 4; ++i)
        x.Id("wxToggleButton", 257 + i, 460 + 58 * i, 4, 54, 42,
             std::string("<label>") + cells[i] + "</label><style>wxBU_EXACTFIT</style>");
    x.Label(CAP_DEVICES, 4, 50, 192);
    x.Custom(210, 4, 70, 192, 264);
    x.Custom(235, 202, 50, 588, 480);
    return x.Text();
}

// Each field under its label, as wide as the panel, so that long labels and host names show whole.
std::string LoginPanel() {
    Xrc x(267, 192, 304, 4, 340);
    x.Label(CAP_LOGIN_TITLE, 6, 4, 180);
    const struct {
        int caption, id;
        const char* style;
    } fields[] = {{CAP_HOST, 223, ""}, {CAP_USER, 224, ""}, {CAP_PASSWORD, 225, "<style>wxTE_PASSWORD</style>"},
                  {CAP_CTRLPORT, 226, ""}, {CAP_TRANSPORT, 227, ""}};
    int y = 24;
    for (const auto& f : fields) {
        x.Label(f.caption, 6, y, 180, 20);
        x.Id("wxTextCtrl", f.id, 6, y + 20, 180, 26, f.style);
        y += 48;
    }
    x.Standard("wxID_OK", CAP_OK, 6, y + 2, 86, 34);
    x.Standard("wxID_CANCEL", CAP_CANCEL, 100, y + 2, 86, 34);
    return x.Text();
}

std::string PlaybackPanel() {
    Xrc x(279, 206, 330, 796, 50);
    x.Label(CAP_PLAYBACK_TITLE, 6, 2, 190);
    x.Custom(251, 4, 22, 198, 170);
    x.Label(CAP_CAMERA, 6, 202, 60).Id("wxTextCtrl", 288, 70, 198, 130, 26, "<style>wxTE_READONLY</style>");
    x.Label(CAP_STATION, 6, 232, 60).Id("wxTextCtrl", 289, 70, 228, 130, 26, "<style>wxTE_READONLY</style>");
    x.Label(CAP_DAY, 6, 262, 60).Id("wxDatePickerCtrl", 284, 70, 258, 130, 28);
    x.Button(202, CAP_SEARCH, 10, 294, 90, 34).Button(201, CAP_REMOVE, 108, 294, 90, 34);
    return x.Text();
}

std::string PtzPanel() {
    Xrc x(286, 206, 270, 796, 384);
    x.Label(CAP_PTZ_TITLE, 6, 2, 190);
    // Direction pad.
    x.Picture(202, 56, 22, 52, 42).Picture(201, 4, 66, 52, 42);
    x.Picture(203, 108, 66, 52, 42).Picture(204, 56, 110, 52, 42);
    // Zoom, lens and focus: in on the left, out on the right.
    const struct {
        int caption, in, out;
    } rows[] = {{CAP_ZOOM, 263, 265}, {CAP_LENS, 268, 269}, {CAP_FOCUS, 266, 267}};
    int y = 158;
    for (const auto& r : rows) {
        x.Picture(r.in, 4, y, 40, 34).Label(r.caption, 50, y + 8, 58).Picture(r.out, 112, y, 40, 34);
        y += 36;
    }
    // Auto, lamp, wiper and the spare toggle, in a column right of the pad and the rows.
    x.Custom(274, 164, 22, 40, 40).Custom(270, 164, 66, 40, 40).Custom(271, 164, 110, 40, 40).Custom(272, 164, 154, 40, 40);
    return x.Text();
}

std::string StorageDialog() {
    Xrc x(276, 420, 130);
    x.Label(CAP_FOLDER, 10, 14, 70).Id("wxTextCtrl", 240, 84, 10, 226, 26).Button(201, CAP_BROWSE, 316, 6, 96, 34);
    x.Id("wxCheckBox", 280, 10, 48, 400, 24, "<label>" + Caption(CAP_SHOW_SETUP) + "</label>");
    x.Standard("wxID_OK", CAP_OK, 220, 88, 90, 34).Standard("wxID_CANCEL", CAP_CANCEL, 320, 88, 90, 34);
    return x.Text();
}

std::string SetupDialog() {
    Xrc x(309, 360, 200);
    x.Label(CAP_STANDARD, 10, 10, 160);
    x.Id("wxRadioButton", 237, 20, 32, 140, 24, "<label>" + Caption(CAP_PAL) + "</label><style>wxRB_GROUP</style>");
    x.Id("wxRadioButton", 238, 20, 58, 140, 24, "<label>" + Caption(CAP_NTSC) + "</label>");
    x.Label(CAP_DISPLAY, 180, 10, 160);
    x.Id("wxRadioButton", 281, 190, 32, 150, 24, "<label>" + Caption(CAP_OVERLAY) + "</label><style>wxRB_GROUP</style>");
    x.Id("wxRadioButton", 282, 190, 58, 150, 24, "<label>" + Caption(CAP_OFFSCREEN) + "</label>");
    x.Id("wxCheckBox", 279, 10, 100, 330, 24, "<label>" + Caption(CAP_DONT_SHOW) + "</label>");
    x.Standard("wxID_OK", CAP_OK, 160, 150, 90, 34).Standard("wxID_CANCEL", CAP_CANCEL, 260, 150, 90, 34);
    return x.Text();
}

std::string PropertyPage() {
    Xrc x(200, 310, 80);
    x.Label(CAP_PROPPAGE, 10, 20, 290, 40);
    return x.Text();
}

}  // namespace

std::string TemplateText(int id) {
    switch (id) {
        case 200: return PropertyPage();
        case 201: return MainDialog();
        case 267: return LoginPanel();
        case 276: return StorageDialog();
        case 279: return PlaybackPanel();
        case 286: return PtzPanel();
        case 309: return SetupDialog();
        default: return {};
    }
}

}  // namespace kvllang
