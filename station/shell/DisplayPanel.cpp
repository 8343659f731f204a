#include "DisplayPanel.h"

#include <optional>
#include <utility>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include "EngineCall.h"
#include "LogClock.h"
#include "MessageBox.h"
#include "Recbase.h"
#include "VideoStandard.h"
#include "SnapshotPicture.h"
#include "StationPages.h"
#include "plat/Dc.h"
#include "plat/fs/FileOps.h"
#include "plat/wx/Colour.h"

namespace grid = display_grid;

namespace {

const wxColour kKeyColour = plat::wx::ColourOf(plat::kStandardColourKey);

uint32_t ToColorRef(const wxColour& c)
{
    return plat::MakeColorRef(c.Red(), c.Green(), c.Blue());
}

wxColour FromColorRef(plat::ColorRef c)
{
    return wxColour(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

// Replays the drawing the engine recorded on its back surface, with the GUI library's pens and
// fonts, shifted to where the frame lies in the window. The same frames and names come in every
// frame: a pen or brush is set only when it changes, and each name is laid out once.
void ReplayDrawing(wxDC& dc, const plat::DisplayList& ops, int dx, int dy, plat::wx::TextStamps& texts)
{
    // What this replay set on the dc last; the dc's own pen and brush before it are unknown.
    bool penSet = false, brushSet = false;
    std::pair<plat::ColorRef, int> pen;       // colour and width; width -1: no pen
    std::pair<bool, plat::ColorRef> brush;    // visible and colour
    auto usePen = [&](bool visible, plat::ColorRef colour, int width) {
        const std::pair<plat::ColorRef, int> wanted = visible ? std::pair(colour, width) : std::pair(0u, -1);
        if (penSet && pen == wanted)
            return;
        dc.SetPen(visible ? wxPen(FromColorRef(colour), width) : *wxTRANSPARENT_PEN);
        pen = wanted;
        penSet = true;
    };
    auto useBrush = [&](bool visible, plat::ColorRef colour) {
        const std::pair<bool, plat::ColorRef> wanted(visible, visible ? colour : 0u);
        if (brushSet && brush == wanted)
            return;
        dc.SetBrush(visible ? wxBrush(FromColorRef(colour)) : *wxTRANSPARENT_BRUSH);
        brush = wanted;
        brushSet = true;
    };
    for (const plat::DrawOp& op : ops) {
        switch (op.kind) {
        case plat::DrawOp::Kind::Rectangle:
            usePen(op.penVisible, op.penColour, op.penWidth);
            useBrush(op.brushVisible, op.brushColour);
            dc.DrawRectangle(op.rect.left + dx, op.rect.top + dy, op.rect.Width(), op.rect.Height());
            break;
        case plat::DrawOp::Kind::FillRect:
            usePen(false, 0, 0);
            useBrush(true, op.brushColour);
            dc.DrawRectangle(op.rect.left + dx, op.rect.top + dy, op.rect.Width(), op.rect.Height());
            break;
        case plat::DrawOp::Kind::Text:
            texts.Draw(dc, op.text, plat::PixelOf(op.textColour) & 0xFFFFFFu,
                       op.opaqueBackground ? std::optional(plat::PixelOf(op.backgroundColour) & 0xFFFFFFu)
                                           : std::nullopt,
                       op.x + dx, op.y + dy);
            break;
        }
    }
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(DisplayPanel, wxPanel);

wxBEGIN_EVENT_TABLE(DisplayPanel, wxPanel)
    EVT_TIMER(ID_TIMER_DISPLAYPANEL_LOOP, DisplayPanel::OnLoopTimer)
    EVT_PAINT(DisplayPanel::OnPaint)
    EVT_ERASE_BACKGROUND(DisplayPanel::OnEraseBackground)
    EVT_SIZE(DisplayPanel::OnSize)
    EVT_LEFT_DOWN(DisplayPanel::OnMouseDown)
    EVT_RIGHT_DOWN(DisplayPanel::OnMouseDown)
    EVT_LEFT_DCLICK(DisplayPanel::OnLeftDClick)
    EVT_RIGHT_UP(DisplayPanel::OnRightUp)
    EVT_KEY_DOWN(DisplayPanel::OnKeyDown)
    EVT_MENU(ID_MENU_WHOLESCREEN, DisplayPanel::OnWholeScreenMenu)
    EVT_MENU(ID_MENU_SAVEIMAGE, DisplayPanel::OnSaveImageMenu)
    EVT_MENU_RANGE(ID_MENU_CHANNEL_FIRST, ID_MENU_CHANNEL_FIRST + 24, DisplayPanel::OnSelectChannelMenu)
    EVT_MENU_RANGE(ID_MENU_PRESET_FIRST, ID_MENU_PRESET_FIRST + 255, DisplayPanel::OnCallPresetMenu)
wxEND_EVENT_TABLE()

DisplayPanel::DisplayPanel()
{
    Init();
}

DisplayPanel::DisplayPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    Init();
    Create(parent, id, pos, size, style);
}

DisplayPanel::~DisplayPanel()
{
    // No frame goes through the presenter once it is gone.
    m_video->SetDirect(nullptr);
    *m_alive = nullptr;
    m_loopTimer.Stop();
}

void DisplayPanel::Init()
{
    m_snapshotBuffer.assign(snapshot::kBufferBytes, 0);
    m_loopTimer.SetOwner(this, ID_TIMER_DISPLAYPANEL_LOOP);
    m_alive = std::make_shared<DisplayPanel*>(this);
    std::shared_ptr<DisplayPanel*> alive = m_alive;
    m_video = std::make_unique<PanelVideoWindow>([alive] {
        // Display thread: only post; the panel repaints on the GUI thread if it still exists.
        if (wxTheApp)
            wxTheApp->CallAfter([alive] {
                if (DisplayPanel* panel = *alive)
                    panel->Refresh(false);
            });
    });
    Publish(Repaint::None);
}

bool DisplayPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_DISPLAYPANEL")) {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        if (!wxPanel::Create(parent, id, pos, size, style))
            return false;
        SetBackgroundColour(kKeyColour);
    }
    SetId(id);
    SetSize(pos.x, pos.y, size.GetWidth(), size.GetHeight());
    CreateControls();
    UpdateVideoSizes();
    return true;
}

void DisplayPanel::CreateControls()
{
    // The panel needs no control of its resource.
}

void DisplayPanel::SetOverlayMode(bool on)
{
    m_overlayMode = on;
    m_presenter.Suspend(m_overlayMode || m_view.Blackout());
    RepaintOverlay(Repaint::WholeLater);
}

void DisplayPanel::UpdateVideoSizes()
{
    const wxSize client = GetClientSize();
    const wxSize screen = wxGetDisplaySize();
    m_video->SetSizes({client.GetWidth(), client.GetHeight()}, {screen.GetWidth(), screen.GetHeight()});
}

live_overlay::State DisplayPanel::DescribedState() const
{
    live_overlay::State state;
    state.singleView = m_view.IsSingleView();
    state.screenCount = m_view.ScreenCount();
    state.cellMap = m_view.Cells();
    state.selectedCell = m_view.SelectedCell();
    for (int i = 0; i < kStationMaxChannels; ++i)
        state.names[i] = m_channelNames[i].utf8_string();
    state.normal = ToColorRef(m_normalColour);
    state.selected = ToColorRef(m_selectedColour);
    return state;
}

void DisplayPanel::Publish(Repaint repaint)
{
    auto state = std::make_shared<const live_overlay::State>(DescribedState());
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_published = std::move(state);
    }
    RepaintOverlay(repaint);
}

void DisplayPanel::RepaintOverlay(Repaint repaint)
{
    if (!m_overlayMode || repaint == Repaint::None)
        return;
    m_eraseOnPaint = repaint != Repaint::Frames;
    Refresh(false);
    if (repaint != Repaint::WholeLater)
        Update();
}

void DisplayPanel::ApplyScreenMode()
{
    // The state goes out before the engine is called: the engine's display thread may be
    // waiting in DrawOverlay for the state lock while holding the renderer lock this call takes.
    Publish(Repaint::Whole);
    const DisplayViewState::Composed screen = m_view.ComposedScreen();
    engine_call::Succeeded("KvlSetScreenMode", KvlSetScreenMode(screen.split, screen.tiles.data()));
}

void DisplayPanel::SetScreenLayout(int layoutIndex)
{
    m_view.ChooseLayout(layoutIndex, ChannelCount);
    m_loopTimer.Stop();  // a layout ends the loop
    ApplyScreenMode();
}

void DisplayPanel::EnableLoop(bool on)
{
    if (!on) {
        m_view.StopLoop();
        m_loopTimer.Stop();
        return;
    }
    m_view.StartLoop(ChannelCount);
    m_loopTimer.StartOnce(m_view.LoopSeconds() * 1000);
    ApplyScreenMode();
}

void DisplayPanel::OnLoopTimer(wxTimerEvent&)
{
    if (!m_view.NextLoopPage(ChannelCount))
        return;
    m_loopTimer.StartOnce(m_view.LoopSeconds() * 1000);
    ApplyScreenMode();
}

void DisplayPanel::SetLoopInterval(int seconds)
{
    m_view.SetLoopSeconds(seconds);
}

void DisplayPanel::SetPreviewRect(const wxRect& rect, bool wholeScreen, bool repaint)
{
    SetSize(rect);
    UpdateVideoSizes();
    engine_call::Succeeded("KvlSetVideoPreview", KvlSetVideoPreview(rect.x, rect.y, rect.x + rect.width,
                                                                    rect.y + rect.height, plat::kStandardColourKey));
    m_view.SetWholeScreen(wholeScreen);
    if (repaint)
        RepaintOverlay(Repaint::WholeLater);
}

void DisplayPanel::SetChannelName(int channel, const wxString& name, bool repaint)
{
    if (channel < 0 || channel >= kStationMaxChannels)
        return;
    m_channelNames[channel] = name;
    Publish(repaint ? Repaint::WholeLater : Repaint::None);
}

void DisplayPanel::SetOsdColours(const wxColour& normal, const wxColour& selected, bool repaint)
{
    m_normalColour = normal;
    m_selectedColour = selected;
    Publish(repaint ? Repaint::WholeLater : Repaint::None);
}

int DisplayPanel::GetSelectedChannel() const
{
    return m_view.SelectedChannel();
}

bool DisplayPanel::CameraEnabled(int channel) const
{
    return m_mainDlg && m_mainDlg->Pages().cameraVideo && m_mainDlg->Pages().cameraVideo->CameraEnabled(channel);
}

namespace {

// Saves the picture as a bitmap file made with the mode the recorder gives its files; false when
// the file cannot be made or written (nothing is left behind then).
bool SaveOwnBitmap(const wxImage& image, const wxString& file)
{
    wxFile out;
    {
        wxLogNull quiet;  // a refusal is said in the station's own message
        if (!out.Create(file, false, static_cast<int>(plat::fs::NewFileMode(plat::fs::ParentFolder(file.utf8_string())))))
            return false;
    }
    wxFileOutputStream stream(out);
    const bool saved = image.SaveFile(stream, wxBITMAP_TYPE_BMP) && stream.Close();
    if (!saved)
        wxRemoveFile(file);
    return saved;
}

}  // namespace

void DisplayPanel::SaveSnapshot()
{
    const int channel = GetSelectedChannel();
    if (channel < 0) {
        ShowMessage(_("Please select a channel!"), "Message", wxOK);
        return;
    }
    if (!CameraEnabled(channel)) {
        ShowMessage(_("Selected channel has been disabled!"), "Message", wxOK);
        return;
    }
    int w = 0, h = 0;
    engine_call::Succeeded("KvlGetVideoSize", KvlGetVideoSize(&w, &h));  // else the standard's size below
    if (w <= 0 || h <= 0 || w * 2 > snapshot::kMaxDoubledWidth || h * 2 > snapshot::kMaxDoubledHeight) {
        w = KvlPictureSizeOf(VideoStandard).width;
        h = KvlPictureSizeOf(VideoStandard).height;
    }
    std::vector<uint8_t> picture(std::size_t(w) * h * 3, 0);
    engine_call::Succeeded("KvlGetRGBData", KvlGetRGBData(channel, picture.data()));
    snapshot::DoublePicture(picture.data(), w, h, m_snapshotBuffer.data());

    const wxString folder = snapshot::ResolveFolder(m_mainDlg ? m_mainDlg->Pages().storage->SnapshotPath() : "");
    // The pictures of the cameras are kept as the recordings are: for the station's user only,
    // or its group's below a folder shared so.
    if (!wxDirExists(folder))
        (void)plat::fs::MakeDirectoryTree(folder.utf8_string());
    const wxString file = snapshot::FreeName(snapshot::FileName(folder, LocalTimeNow(), _("Camera"), channel));
    // The image refers to the panel's buffer; it is not copied.
    wxImage image(w * 2, h * 2, m_snapshotBuffer.data(), true);
    if (!file.empty() && SaveOwnBitmap(image, file)) {
        m_lastSnapshot = file;
        ShowMessage(file, _("Save to"), wxOK, this);
    } else {
        m_lastSnapshot.clear();
        ShowMessage(_("Save image failed!"), "Message", wxOK | wxICON_ERROR, this);
    }
}

void DisplayPanel::SetBlackout(bool on)
{
    m_view.SetBlackout(on);
    m_presenter.Suspend(m_overlayMode || m_view.Blackout());
    if (!m_overlayMode) {
        Refresh(false);
        return;
    }
    wxClientDC dc(this);
    const wxColour colour = on ? *wxBLACK : kKeyColour;
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    const wxSize client = GetClientSize();
    dc.DrawRectangle(0, 0, client.GetWidth() - 1, client.GetHeight() - 1);
}

bool DisplayPanel::HitTestCell(int x, int y)
{
    const wxSize client = GetClientSize();
    const int cell = grid::CellAt(x, y, grid::GridSide(m_view.ScreenCount()), client.GetWidth(), client.GetHeight());
    switch (m_view.Click(cell, ChannelCount)) {
    case DisplayViewState::Pick::Kept:
        return true;
    case DisplayViewState::Pick::Missed:
        return false;
    case DisplayViewState::Pick::Cleared:
        Publish(Repaint::None);
        return false;
    case DisplayViewState::Pick::Selected:
        break;
    }
    engine_call::Succeeded("KvlSetCurrentAudioChannel", KvlSetCurrentAudioChannel(GetSelectedChannel()));
    // Frames and names are redrawn without the key-colour fill.
    Publish(Repaint::Frames);
    return true;
}

void DisplayPanel::OnMouseDown(wxMouseEvent& event)
{
    SetFocus();
    HitTestCell(event.GetX(), event.GetY());
}

void DisplayPanel::OnLeftDClick(wxMouseEvent& event)
{
    // The click selects the cell first; a hit then opens or closes the single view.
    if (HitTestCell(event.GetX(), event.GetY()) && m_view.ToggleSingleView())
        ApplyScreenMode();
}

void DisplayPanel::OnRightUp(wxMouseEvent& event)
{
    const bool hit = HitTestCell(event.GetX(), event.GetY());
    wxMenu menu;
    menu.Append(ID_MENU_WHOLESCREEN, m_view.WholeScreen() ? _("Exit whole screen") : _("Whole screen"));
    if (hit) {
        if (!m_view.IsSingleView()) {
            menu.AppendSeparator();
            wxMenu* channels = new wxMenu;
            for (int ch = 0; ch < ChannelCount; ++ch)
                channels->Append(ID_MENU_CHANNEL_FIRST + ch, m_channelNames[ch].empty() ? wxString(" ") : m_channelNames[ch]);
            menu.AppendSubMenu(channels, _("Select channel"));
        }
        menu.AppendSeparator();
        menu.Append(ID_MENU_SAVEIMAGE, _("Save image"));
        if (!CameraEnabled(GetSelectedChannel()))
            menu.Enable(ID_MENU_SAVEIMAGE, false);
        // A speed dome's stored presets, to send the camera to one of them.
        if (m_mainDlg) {
            const auto presets = m_mainDlg->Pages().ptz->CallablePresets(GetSelectedChannel());
            if (!presets.empty()) {
                menu.AppendSeparator();
                wxMenu* calls = new wxMenu;
                for (const PtzPage::Preset& preset : presets)
                    calls->Append(ID_MENU_PRESET_FIRST + preset.number,
                                  preset.memo.empty() ? wxString::Format("%d", preset.number) : preset.memo);
                menu.AppendSubMenu(calls, _("Call Preset Pos"));
            }
        }
    }
    PopupMenu(&menu, event.GetPosition());
}

void DisplayPanel::OnKeyDown(wxKeyEvent& event)
{
    HandleKey(event.GetKeyCode());
}

void DisplayPanel::HandleKey(int keyCode)
{
    if (keyCode == WXK_ESCAPE && m_view.WholeScreen() && m_mainDlg)
        m_mainDlg->SetFullScreen(false);
}

void DisplayPanel::OnWholeScreenMenu(wxCommandEvent&)
{
    if (m_mainDlg)
        m_mainDlg->SetFullScreen(!m_view.WholeScreen());
}

void DisplayPanel::OnSaveImageMenu(wxCommandEvent&)
{
    SaveSnapshot();
}

void DisplayPanel::OnSelectChannelMenu(wxCommandEvent& event)
{
    const int channel = event.GetId() - ID_MENU_CHANNEL_FIRST;
    if (!m_view.AssignChannel(channel, ChannelCount))
        return;
    ApplyScreenMode();
    engine_call::Succeeded("KvlSetCurrentAudioChannel", KvlSetCurrentAudioChannel(channel));
}

void DisplayPanel::OnCallPresetMenu(wxCommandEvent& event)
{
    const int channel = GetSelectedChannel();
    if (channel >= 0 && m_mainDlg)
        m_mainDlg->Pages().ptz->CallPreset(channel, event.GetId() - ID_MENU_PRESET_FIRST);
}

void DisplayPanel::OnEraseBackground(wxEraseEvent&)
{
    // Everything is painted in OnPaint; erasing first would flicker the video.
}

void DisplayPanel::OnSize(wxSizeEvent& event)
{
    UpdateVideoSizes();
    m_eraseOnPaint = true;
    Refresh(false);
    event.Skip();
}

void DisplayPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_overlayMode)
        PaintOverlayMode(dc);
    else
        PaintOffscreenMode(dc);
}

namespace {

// Text in one solid colour with no smoothed edge: smoothing would blend the glyphs' edges with
// the colour key beneath, and those blended pixels show as a fringe of the key's colour. The
// text is drawn white on black, and each pixel at least half covered takes the colour.
void DrawSolidText(wxDC& dc, const wxString& text, int x, int y, const wxColour& colour)
{
    if (text.empty())
        return;
    const wxSize extent = dc.GetTextExtent(text);
    if (extent.x <= 0 || extent.y <= 0)
        return;
    wxBitmap glyphs(extent);
    {
        wxMemoryDC mem(glyphs);
        mem.SetBackground(*wxBLACK_BRUSH);
        mem.Clear();
        mem.SetFont(dc.GetFont());
        mem.SetTextForeground(*wxWHITE);
        mem.DrawText(text, 0, 0);
    }
    wxImage image = glyphs.ConvertToImage();
    unsigned char* rgb = image.GetData();
    const int pixels = extent.x * extent.y;
    // Uncovered pixels take a mask colour that differs from the text colour.
    const unsigned char maskRed = colour.Red() == 0 ? 1 : 0;
    for (int i = 0; i < pixels; ++i) {
        const bool covered = rgb[i * 3 + 1] >= 128;
        rgb[i * 3 + 0] = covered ? colour.Red() : maskRed;
        rgb[i * 3 + 1] = covered ? colour.Green() : 0;
        rgb[i * 3 + 2] = covered ? colour.Blue() : 0;
    }
    image.SetMaskColour(maskRed, 0, 0);
    dc.DrawBitmap(wxBitmap(image), x, y, true);
}

}  // namespace

void DisplayPanel::DrawCellsAndNames(wxDC& dc, const wxSize& client)
{
    // Only the GUI thread replaces the published state, so it reads it without the lock.
    live_overlay::Describe(*m_published, 0, 0, client.GetWidth(), client.GetHeight(), m_guiItems);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const live_overlay::Item& item : m_guiItems) {
        if (item.kind == live_overlay::Item::Kind::Name) {
            DrawSolidText(dc, wxString::FromUTF8(*item.text), item.x, item.y, FromColorRef(item.colour));
        } else {
            dc.SetPen(wxPen(FromColorRef(item.colour)));
            dc.DrawRectangle(item.rect.left, item.rect.top, item.rect.width, item.rect.height);
        }
    }
}

void DisplayPanel::PaintOverlayMode(wxDC& dc)
{
    const wxSize client = GetClientSize();
    if (client.GetWidth() <= 0 || client.GetHeight() <= 0)
        return;
    // The window's own layer, drawn into a persistent buffer of 32-bit pixels: the colour key
    // (where the overlay shows), frames and names. The overlay is keyed into the same buffer,
    // which is then painted as it is.
    const int w = client.GetWidth(), h = client.GetHeight();
    m_layer.resize(std::size_t(w) * h * 4);
    m_painter.DrawInto(m_layer.data(), w, h, w * 4, [&](wxDC& mem) {
        mem.SetPen(m_eraseOnPaint ? wxPen(FromColorRef(live_overlay::kFrameGrey)) : wxPen(kKeyColour));
        mem.SetBrush(wxBrush(m_view.Blackout() ? *wxBLACK : kKeyColour));
        mem.DrawRectangle(0, 0, w, h);
        if (!m_view.Blackout())
            DrawCellsAndNames(mem, client);
    });
    m_eraseOnPaint = true;
    const plat::OverlayBuffer& overlay = m_video->LatestOverlay();
    if (!m_view.Blackout() && overlay.frame.shown && overlay.frame.yv12)
        m_composer.Compose(overlay.frame, m_layer.data(), w * 4, {w, h});
    m_painter.Paint(dc, m_layer.data(), w, h, w * 4, 0, 0);
}

void DisplayPanel::PaintOffscreenMode(wxDC& dc)
{
    const wxSize client = GetClientSize();
    // The newest frame, painted from the buffer it was presented into: no copy, no conversion.
    const plat::FrameBuffer& frame = m_video->LatestFrame();
    // Once frames go straight into the window, the last one put is what the window shows.
    plat::Rect shown;
    const bool direct = m_presenter.LastFrame(shown);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    if (m_view.Blackout() || (!direct && frame.serial == 0)) {
        dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
        return;
    }
    const int x = direct ? shown.left : frame.destination.left, y = direct ? shown.top : frame.destination.top;
    const int width = direct ? shown.Width() : frame.width, height = direct ? shown.Height() : frame.height;
    // Black around the frame where it does not cover the window.
    if (x > 0)
        dc.DrawRectangle(0, 0, x, client.GetHeight());
    if (y > 0)
        dc.DrawRectangle(0, 0, client.GetWidth(), y);
    if (x + width < client.GetWidth())
        dc.DrawRectangle(x + width, 0, client.GetWidth() - x - width, client.GetHeight());
    if (y + height < client.GetHeight())
        dc.DrawRectangle(0, y + height, client.GetWidth(), client.GetHeight() - y - height);
    if (direct) {
        m_presenter.PutLast();
        return;
    }
    // Straight into the window with one put, and from now on the display thread puts each frame
    // itself; where the panel has no X window of its own, through the device context.
    if (m_presenter.Bind(*this) && m_presenter.Put(frame.bgrx.data(), frame.width, frame.height, frame.width * 4, x, y))
        m_video->SetDirect(&m_presenter);
    else
        m_painter.Paint(dc, frame.bgrx.data(), frame.width, frame.height, frame.width * 4, x, y);
    ReplayDrawing(dc, frame.drawing, x, y, m_texts);
}

void DisplayPanel::DrawOverlay(plat::Dc* dc, const plat::Rect* area)
{
    if (!dc || !area)
        return;
    std::shared_ptr<const live_overlay::State> state;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        state = m_published;
    }
    live_overlay::Describe(*state, area->left, area->top, area->Width(), area->Height(), m_displayItems);
    dc->SelectObject(dc->StockNullBrush());
    plat::ColorRef penColour = 0;
    plat::GdiObject pen = 0;
    for (const live_overlay::Item& item : m_displayItems) {
        if (item.kind == live_overlay::Item::Kind::Name) {
            dc->SetTextColor(item.colour);
            dc->TextOut(item.x, item.y, *item.text);
            continue;
        }
        if (!pen || item.colour != penColour) {
            const plat::GdiObject next = dc->CreatePen(plat::PenStyle::Solid, 1, item.colour);
            dc->SelectObject(next);
            if (pen)
                dc->DeleteObject(pen);
            pen = next;
            penColour = item.colour;
        }
        const display_grid::CellRect& r = item.rect;
        dc->Rectangle(r.left, r.top, r.left + r.width, r.top + r.height);
    }
    if (pen)
        dc->DeleteObject(pen);
}
