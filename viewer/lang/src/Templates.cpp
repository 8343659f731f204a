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
    Xrc x(IDD_MAIN, 1006, 660);
    const int buttons[] = {IDC_MAIN_LOGIN,    IDC_MAIN_OPEN_ALL, IDC_MAIN_CLOSE_ALL, IDC_MAIN_RECORD,
                           IDC_MAIN_SNAPSHOT, IDC_MAIN_PTZ,      IDC_MAIN_STORAGE,   IDC_MAIN_PLAYBACK};
    // Picture buttons take their bitmap and the native button's margins: 52 x 42 for 32-pixel pictures.
    for (int i = 0; i < 8; ++i) x.Picture(buttons[i], 4 + 56 * i, 4, 52, 42);
    const struct {
        int id;
        const char* cells;
    } layouts[] = {
        {IDC_MAIN_LAYOUT_1, "1"}, {IDC_MAIN_LAYOUT_4, "4"}, {IDC_MAIN_LAYOUT_9, "9"}, {IDC_MAIN_LAYOUT_16, "16"}};
    for (int i = 0; i < 4; ++i)
        x.Id("wxToggleButton", layouts[i].id, 460 + 58 * i, 4, 54, 42,
             std::string("<label>") + layouts[i].cells + "</label><style>wxBU_EXACTFIT</style>");
    x.Label(IDS_CAP_DEVICES, 4, 50, 192);
    x.Custom(IDC_MAIN_DEVICE_TREE, 4, 70, 192, 264);
    x.Custom(IDC_MAIN_VIDEO, 202, 50, 588, 480);
    return x.Text();
}

// Each field under its label, as wide as the panel, so that long labels and host names show whole.
std::string LoginPanel() {
    Xrc x(IDD_LOGIN, 192, 304, 4, 340);
    x.Label(IDS_CAP_LOGIN_TITLE, 6, 4, 180);
    const struct {
        int caption, id;
        const char* style;
    } fields[] = {{IDS_CAP_HOST, IDC_LOGIN_HOST, ""},
                  {IDS_CAP_USER, IDC_LOGIN_USER, ""},
                  {IDS_CAP_PASSWORD, IDC_LOGIN_PASSWORD, "<style>wxTE_PASSWORD</style>"},
                  {IDS_CAP_CTRLPORT, IDC_LOGIN_CTRLPORT, ""},
                  {IDS_CAP_TRANSPORT, IDC_LOGIN_TRANSPORT, ""}};
    int y = 24;
    for (const auto& f : fields) {
        x.Label(f.caption, 6, y, 180, 20);
        x.Id("wxTextCtrl", f.id, 6, y + 20, 180, 26, f.style);
        y += 48;
    }
    x.Standard("wxID_OK", IDS_CAP_OK, 6, y + 2, 86, 34);
    x.Standard("wxID_CANCEL", IDS_CAP_CANCEL, 100, y + 2, 86, 34);
    return x.Text();
}

std::string PlaybackPanel() {
    Xrc x(IDD_PLAYBACK, 206, 330, 796, 50);
    x.Label(IDS_CAP_PLAYBACK_TITLE, 6, 2, 190);
    x.Custom(IDC_PLAYBACK_TREE, 4, 22, 198, 170);
    x.Label(IDS_CAP_CAMERA, 6, 202, 60)
        .Id("wxTextCtrl", IDC_PLAYBACK_CAMERA, 70, 198, 130, 26, "<style>wxTE_READONLY</style>");
    x.Label(IDS_CAP_STATION, 6, 232, 60)
        .Id("wxTextCtrl", IDC_PLAYBACK_STATION, 70, 228, 130, 26, "<style>wxTE_READONLY</style>");
    x.Label(IDS_CAP_DAY, 6, 262, 60).Id("wxDatePickerCtrl", IDC_PLAYBACK_DAY, 70, 258, 130, 28);
    x.Button(IDC_PLAYBACK_SEARCH, IDS_CAP_SEARCH, 10, 294, 90, 34)
        .Button(IDC_PLAYBACK_REMOVE, IDS_CAP_REMOVE, 108, 294, 90, 34);
    return x.Text();
}

std::string PtzPanel() {
    Xrc x(IDD_PTZ, 206, 270, 796, 384);
    x.Label(IDS_CAP_PTZ_TITLE, 6, 2, 190);
    // Direction pad.
    x.Picture(IDC_PTZ_UP, 56, 22, 52, 42).Picture(IDC_PTZ_LEFT, 4, 66, 52, 42);
    x.Picture(IDC_PTZ_RIGHT, 108, 66, 52, 42).Picture(IDC_PTZ_DOWN, 56, 110, 52, 42);
    // Zoom, lens and focus: in on the left, out on the right.
    const struct {
        int caption, in, out;
    } rows[] = {{IDS_CAP_ZOOM, IDC_PTZ_ZOOM_IN, IDC_PTZ_ZOOM_OUT},
                {IDS_CAP_LENS, IDC_PTZ_LENS_IN, IDC_PTZ_LENS_OUT},
                {IDS_CAP_FOCUS, IDC_PTZ_FOCUS_IN, IDC_PTZ_FOCUS_OUT}};
    int y = 158;
    for (const auto& r : rows) {
        x.Picture(r.in, 4, y, 40, 34).Label(r.caption, 50, y + 8, 58).Picture(r.out, 112, y, 40, 34);
        y += 36;
    }
    // Auto, lamp, wiper and the spare toggle, in a column right of the pad and the rows.
    x.Custom(IDC_PTZ_AUTO, 164, 22, 40, 40).Custom(IDC_PTZ_LAMP, 164, 66, 40, 40);
    x.Custom(IDC_PTZ_WIPER, 164, 110, 40, 40).Custom(IDC_PTZ_SPARE, 164, 154, 40, 40);
    return x.Text();
}

std::string StorageDialog() {
    Xrc x(IDD_STORAGE, 420, 130);
    x.Label(IDS_CAP_FOLDER, 10, 14, 70)
        .Id("wxTextCtrl", IDC_STORAGE_FOLDER, 84, 10, 226, 26)
        .Button(IDC_STORAGE_BROWSE, IDS_CAP_BROWSE, 316, 6, 96, 34);
    x.Id("wxCheckBox", IDC_STORAGE_SHOW_SETUP, 10, 48, 400, 24, "<label>" + Caption(IDS_CAP_SHOW_SETUP) + "</label>");
    x.Standard("wxID_OK", IDS_CAP_OK, 220, 88, 90, 34).Standard("wxID_CANCEL", IDS_CAP_CANCEL, 320, 88, 90, 34);
    return x.Text();
}

std::string SetupDialog() {
    Xrc x(IDD_SETUP, 360, 200);
    x.Label(IDS_CAP_STANDARD, 10, 10, 160);
    x.Id("wxRadioButton", IDC_SETUP_PAL, 20, 32, 140, 24,
         "<label>" + Caption(IDS_CAP_PAL) + "</label><style>wxRB_GROUP</style>");
    x.Id("wxRadioButton", IDC_SETUP_NTSC, 20, 58, 140, 24, "<label>" + Caption(IDS_CAP_NTSC) + "</label>");
    x.Label(IDS_CAP_DISPLAY, 180, 10, 160);
    x.Id("wxRadioButton", IDC_SETUP_OVERLAY, 190, 32, 150, 24,
         "<label>" + Caption(IDS_CAP_OVERLAY) + "</label><style>wxRB_GROUP</style>");
    x.Id("wxRadioButton", IDC_SETUP_OFFSCREEN, 190, 58, 150, 24, "<label>" + Caption(IDS_CAP_OFFSCREEN) + "</label>");
    x.Id("wxCheckBox", IDC_SETUP_DONT_SHOW, 10, 100, 330, 24, "<label>" + Caption(IDS_CAP_DONT_SHOW) + "</label>");
    x.Standard("wxID_OK", IDS_CAP_OK, 160, 150, 90, 34).Standard("wxID_CANCEL", IDS_CAP_CANCEL, 260, 150, 90, 34);
    return x.Text();
}

std::string PropertyPage() {
    Xrc x(IDD_PROPPAGE, 310, 80);
    x.Label(IDS_CAP_PROPPAGE, 10, 20, 290, 40);
    return x.Text();
}

}  // namespace

std::string TemplateText(int id) {
    switch (id) {
        case IDD_PROPPAGE: return PropertyPage();
        case IDD_MAIN: return MainDialog();
        case IDD_LOGIN: return LoginPanel();
        case IDD_STORAGE: return StorageDialog();
        case IDD_PLAYBACK: return PlaybackPanel();
        case IDD_PTZ: return PtzPanel();
        case IDD_SETUP: return SetupDialog();
        default: return {};
    }
}

}  // namespace kvllang
