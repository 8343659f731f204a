/*
 * Turns the pad's buttons into camera commands for whichever channel is selected at that moment.
 * The two tables tie layout names to command codes: the first feeds m_holdButtons, the second
 * drives the switches that flip on each click. Both paths end in SendPadCommand, which asks for
 * the channel and hands the command to the model. The preset button takes another route and opens
 * the speed-dome dialog, which is set from outside after construction. Layout and painting only
 * affect how the pad looks.
 */
#include "PtzPanel.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

#include "DeviceWindows.h"
#include "MainLayout.h"
#include "MessageBox.h"
#include "PtzSettingsModel.h"
#include "SetSDDlg.h"

namespace {

struct HoldButton {
    const char* name;
    int press, release;
};

// Each row pairs a button with the code sent on mouse down and the one sent on release. The pairs
// must match, since the release code is what stops the movement begun by the press.
const HoldButton kHoldButtons[] = {
    {"ID_BITMAPBUTTON_PTZPANEL_UP", Up, UpStop},
    {"ID_BITMAPBUTTON_PTZPANEL_LEFT", Left, LeftStop},
    {"ID_BITMAPBUTTON_PTZPANEL_RIGHT", Right, RightStop},
    {"ID_BITMAPBUTTON_PTZPANEL_DOWN", Down, DownStop},
    {"ID_BITMAPBUTTON_PTZPANEL_ZOOMIN", ZoomIn, ZoomInStop},
    {"ID_BITMAPBUTTON_PTZPANEL_LENSIN", LensIn, LensInStop},
    {"ID_BITMAPBUTTON_PTZPANEL_FOCUSIN", FocusIn, FocusInStop},
    {"ID_BITMAPBUTTON_PTZPANEL_ZOOMOUT", ZoomOut, ZoomOutStop},
    {"ID_BITMAPBUTTON_PTZPANEL_LENSOUT", LensOut, LensOutStop},
    {"ID_BITMAPBUTTON_PTZPANEL_FOCUSOUT", FocusOut, FocusOutStop},
};

// The picture is a format string that takes the state's number: 2 for on, 1 for off.
struct SwitchInfo {
    const char* name;
    const char* picture;
    int on, off;
};

// Indexed by the Switch enum, so the rows must stay in the order kAuto, kWiper, kLamp. A new
// switch also needs a larger m_switchOn and a higher loop limit in CreateControls.
const SwitchInfo kSwitches[] = {
    {"ID_BITMAPBUTTON_PTZPANEL_AUTO", "auto%d.bmp", Auto, AutoStop},
    {"ID_BITMAPBUTTON_PTZPANEL_WIPER", "brush_%d.bmp", Wiper, WiperStop},
    {"ID_BITMAPBUTTON_PTZPANEL_LAMP", "light_%d.bmp", Lamp, LampStop},
};

// A missing picture gives an invalid bitmap without a message.
wxBitmap LoadBmp(const wxString& path) {
    wxBitmap picture;
    if (wxFileExists(path)) picture.LoadFile(path, wxBITMAP_TYPE_BMP);
    return picture;
}

void Place(wxWindow* window, const LayoutRect& r) {
    if (window) window->SetSize(r.x, r.y, r.width, r.height);
}

}  // namespace

PtzPanel::PtzPanel(wxWindow* parent, PtzSettingsModel& model, std::function<int()> selectedChannel,
                   std::function<wxString(int)> channelName, const wxString& skinFolder)
    : m_model(model),
      m_selectedChannel(std::move(selectedChannel)),
      m_channelName(std::move(channelName)),
      m_skinFolder(skinFolder) {
    // A pad whose layout fails to load stays without handlers, including the paint handler. Later
    // calls such as ApplyLayout still work, because they look up each control and skip those not
    // found.
    if (!LoadPanelLayout(this, parent, "ID_PTZPANEL", kId, wxDefaultPosition, wxSize(200, 222),
                                   wxTAB_TRAVERSAL))
        return;
    CreateControls();
}

void PtzPanel::CreateControls() {
    // A name that the layout lacks gives a null window here, which HoldButtons::Bind ignores.
    for (const HoldButton& b : kHoldButtons)
        m_holdButtons.Bind(FindWindow(XRCID(b.name)), b.press, b.release);
    for (int s = 0; s < 3; ++s) {
        // Button events travel up to the parent, so binding on the panel by id is enough. The
        // index is captured by value because the handler runs long after the loop has ended.
        Bind(wxEVT_BUTTON, [this, s](wxCommandEvent& e) {
            ToggleSwitch(static_cast<Switch>(s));
            e.Skip();
        }, XRCID(kSwitches[s].name));
        wxBitmap picture = LoadBmp(SwitchPicture(static_cast<Switch>(s)));
        if (wxBitmapButton* button = SwitchButton(static_cast<Switch>(s)); button && picture.IsOk())
            button->SetBitmapLabel(picture);
    }
    const std::pair<const char*, const char*> statics[] = {
        {"ID_STATICBITMAP_PTZPANEL_ZOOM", "zoom.bmp"},
        {"ID_STATICBITMAP_PTZPANEL_FOCUS", "focus.bmp"},
        {"ID_STATICBITMAP_PTZPANEL_LENS", "lens.bmp"},
    };
    for (auto [name, file] : statics) {
        wxStaticBitmap* shown = XRCCTRL(*this, name, wxStaticBitmap);
        if (!shown) continue;
        wxBitmap picture = LoadBmp(wxFileName(m_skinFolder, file).GetFullPath());
        // These pictures are plain labels without a function, so one that cannot be loaded is
        // hidden instead of leaving an empty box.
        if (picture.IsOk())
            shown->SetBitmap(picture);
        else
            shown->Hide();
    }
    Bind(wxEVT_PAINT, &PtzPanel::OnPaint, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        OnPresetPos();
        e.Skip();
    }, XRCID("ID_BITMAPBUTTON_PTZPANEL_PRESETPOS"));
}

wxBitmapButton* PtzPanel::SwitchButton(Switch which) const {
    // Gives null when the control is missing or is of another class, so callers must test the
    // result.
    return wxDynamicCast(FindWindow(XRCID(kSwitches[which].name)), wxBitmapButton);
}

void PtzPanel::SendPadCommand(int command) {
    // The channel is asked for on each command, not remembered. With no callback or no selection
    // it is -1 and the command is dropped without a message.
    int channel = m_selectedChannel ? m_selectedChannel() : -1;
    if (channel != -1) m_model.SendPtzCommand(channel, command);
}

wxString PtzPanel::SwitchPicture(Switch which) const {
    // For the wiper this gives "brush_2.bmp" in the skin folder when on and "brush_1.bmp" when
    // off.
    return wxFileName(m_skinFolder, wxString::Format(kSwitches[which].picture, m_switchOn[which] ? 2 : 1))
        .GetFullPath();
}

void PtzPanel::ToggleSwitch(Switch which) {
    // The flag changes first because both the picture and the command below are chosen from the
    // new state.
    m_switchOn[which] = !m_switchOn[which];
    if (wxBitmapButton* button = SwitchButton(which)) {
        // A missing picture leaves the button without a valid one: the old picture would lie.
        wxBitmap picture = LoadBmp(SwitchPicture(which));
        if (picture.IsOk()) button->SetBitmapLabel(picture);
    }
    SendPadCommand(m_switchOn[which] ? kSwitches[which].on : kSwitches[which].off);
}

void PtzPanel::OnPresetPos() {
    int channel = m_selectedChannel ? m_selectedChannel() : -1;
    // Channels count from 0, so with 16 channels the valid range is 0 to 15; the -1 of an empty
    // selection ends here too.
    if (channel < 0 || channel >= m_model.ChannelCount()) {
        ShowMessage(_("Please choose a channel"), "Message", wxOK | wxICON_INFORMATION, this);
        return;
    }
    // A camera that is not a speed dome has no presets to edit here, and the click then does
    // nothing, without a message.
    if (!m_setSDDlg || !m_model.IsSpeedDome(channel)) return;
    // Without a name callback the title shows the channel counted from 1: channel 3 appears as
    // "4".
    wxString name = m_channelName ? m_channelName(channel) : wxString::Format("%d", channel + 1);
    m_setSDDlg->SetTitle(wxString::Format("%s--%s", _("Set Speed Dome"), name));
    // The channel must be set before the dialog runs, because the dialog fills its preset list for
    // its camera while it opens.
    m_setSDDlg->SetChannel(channel);
    if (runSpeedDomeDialog)
        runSpeedDomeDialog(*m_setSDDlg);
    else
        m_setSDDlg->RunModal();
}

bool PtzPanel::Enable(bool enable) {
    // A pad disabled mid-press (lock, logout) never sees the release: stop the camera now.
    if (!enable) m_holdButtons.ReleaseHeld();
    return wxPanel::Enable(enable);
}

void PtzPanel::SetBackground(const wxBitmap& background) {
    m_background = background;
    Refresh();
}

void PtzPanel::ApplyLayout(const MainLayout& layout) {
    auto at = [this](const char* name) { return FindWindow(XRCID(name)); };
    Place(at("ID_BITMAPBUTTON_PTZPANEL_LEFT"), layout.ptzLeft);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_RIGHT"), layout.ptzRight);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_UP"), layout.ptzUp);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_DOWN"), layout.ptzDown);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_AUTO"), layout.ptzAuto);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_FOCUSIN"), layout.ptzIncFocus);
    Place(at("ID_STATICBITMAP_PTZPANEL_FOCUS"), layout.ptzFocus);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_FOCUSOUT"), layout.ptzDecFocus);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_ZOOMIN"), layout.ptzIncZoom);
    Place(at("ID_STATICBITMAP_PTZPANEL_ZOOM"), layout.ptzZoom);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_ZOOMOUT"), layout.ptzDecZoom);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_LENSIN"), layout.ptzIncLens);
    Place(at("ID_STATICBITMAP_PTZPANEL_LENS"), layout.ptzLens);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_LENSOUT"), layout.ptzDecLens);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_LAMP"), layout.ptzLight);
    Place(at("ID_BITMAPBUTTON_PTZPANEL_WIPER"), layout.ptzBrush);
    if (wxWindow* prepos = at("ID_BITMAPBUTTON_PTZPANEL_PRESETPOS")) {
        Place(prepos, layout.ptzPrepos.rect);
        // The preset button is the one control whose layout entry also carries a visibility flag;
        // the others keep their current state.
        prepos->Show(layout.ptzPrepos.show != 0);
    }
}

void PtzPanel::OnPaint(wxPaintEvent&) {
    // The paint DC is created before the early return because a paint handler has to create one
    // even when it draws nothing; otherwise some platforms keep sending paint events.
    wxPaintDC dc(this);
    // The size test also protects the loops below, which would never advance with a step of 0.
    if (!m_background.IsOk() || m_background.GetWidth() <= 0 || m_background.GetHeight() <= 0) return;
    wxSize size = GetClientSize();
    // Tiles start at the top left and the last ones are clipped. A 200 x 222 pad with a 64 x 64
    // picture draws at 0, 64, 128 and 192 in both directions, 16 tiles in all.
    for (int y = 0; y < size.y; y += m_background.GetHeight())
        for (int x = 0; x < size.x; x += m_background.GetWidth()) dc.DrawBitmap(m_background, x, y);
}
