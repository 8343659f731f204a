#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "DisplayGrid.h"
#include "DisplayViewState.h"
#include "LiveViewOverlay.h"
#include "plat/wx/WindowPresenter.h"
#include "PanelVideoWindow.h"
#include "StationGlobals.h"
#include "plat/VideoWindow.h"
#include "plat/wx/BgrxPainter.h"
#include "plat/wx/TextStamps.h"

namespace plat {
class Dc;
struct Rect;
}  // namespace plat
struct StationPages;

// What the display panel needs of the main window that owns it.
class DisplayPanelOwner {
public:
    virtual ~DisplayPanelOwner() = default;
    virtual void SetFullScreen(bool wholeScreen) = 0;
    virtual StationPages& Pages() = 0;
};

enum {
    ID_DISPLAYPANEL = 20013,
    // The context menu's items: the toolkit takes command ids below 0x7fff only.
    ID_MENU_WHOLESCREEN = 21001,
    ID_MENU_SAVEIMAGE = 21002,
    ID_MENU_CHANNEL_FIRST = 21100,  // + channel
    ID_MENU_PRESET_FIRST = 21500,   // + preset number, 1 to 32
    ID_TIMER_DISPLAYPANEL_LOOP = 60016,
};

// The live-video area of the main window. The engine draws the channels into its video window;
// the panel turns clicks, menus and the loop's timer into transitions of its view state (which
// channel shows in which cell, the selected cell, the single view, the loop), and carries out
// what that state asks for: the engine's screen mode, the live audio channel, the timer, the
// cell frames and names, painted by itself in the overlay modes and on the engine's back
// surface in the off-screen modes. It also takes snapshots, and shows what the engine composes
// in every display mode.
class DisplayPanel : public wxPanel {
    wxDECLARE_DYNAMIC_CLASS(DisplayPanel);
    wxDECLARE_EVENT_TABLE();

public:
    DisplayPanel();
    DisplayPanel(wxWindow* parent, wxWindowID id = ID_DISPLAYPANEL, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxSize(840, 600), long style = wxNO_BORDER | wxWANTS_CHARS | wxTAB_TRAVERSAL);
    ~DisplayPanel() override;

    bool Create(wxWindow* parent, wxWindowID id = ID_DISPLAYPANEL, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(840, 600), long style = wxNO_BORDER | wxWANTS_CHARS | wxTAB_TRAVERSAL);

    void SetOwner(DisplayPanelOwner* owner) { m_mainDlg = owner; }
    void SetOverlayMode(bool on);
    bool IsOverlayMode() const { return m_overlayMode; }

    // The window handed to the engine's display.
    plat::VideoWindow* VideoWindow() { return m_video.get(); }
    PanelVideoWindow& Video() { return *m_video; }

    void SetScreenLayout(int layoutIndex);
    void EnableLoop(bool on);
    void SetLoopInterval(int seconds);
    void SetPreviewRect(const wxRect& rect, bool wholeScreen, bool repaint);
    void SetChannelName(int channel, const wxString& name, bool repaint);
    void SetOsdColours(const wxColour& normal, const wxColour& selected, bool repaint);
    int GetSelectedChannel() const;
    void SaveSnapshot();
    void SetBlackout(bool on);
    void StopLoopTimer() { m_loopTimer.Stop(); }

    // Engine display thread: frames and names on the back surface (off-screen modes).
    void DrawOverlay(plat::Dc* dc, const plat::Rect* area);

    // A key pressed over the live view: Esc leaves whole screen; every other key, and Esc in the
    // normal view, does nothing.
    void HandleKey(int keyCode);

    // Selects the cell under a point as a click would; true when a cell was hit.
    bool HitTestCell(int x, int y);

    int ScreenCount() const { return m_view.ScreenCount(); }
    int SelectedCell() const { return m_view.SelectedCell(); }
    bool IsSingleView() const { return m_view.IsSingleView(); }
    bool IsLoopActive() const { return m_view.IsLoopActive(); }
    int LoopSeconds() const { return m_view.LoopSeconds(); }
    const display_grid::CellMap& CellMap() const { return m_view.Cells(); }
    const wxString& ChannelName(int channel) const { return m_channelNames[channel]; }
    // The file the last snapshot went to (empty when none was written).
    const wxString& LastSnapshotFile() const { return m_lastSnapshot; }

private:
    void Init();
    void CreateControls();

    void OnLoopTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnWholeScreenMenu(wxCommandEvent& event);
    void OnSaveImageMenu(wxCommandEvent& event);
    void OnSelectChannelMenu(wxCommandEvent& event);
    void OnCallPresetMenu(wxCommandEvent& event);

    // How the overlay modes show a change: not at once; at once over what is there (frames and
    // names only); at once on a fresh key-colour fill; or at the next paint on a fresh fill.
    enum class Repaint { None, Frames, Whole, WholeLater };
    // Publishes the cells, names and selection to both painters and repaints as asked.
    void Publish(Repaint repaint);
    // Publishes and has the engine compose what the view state shows now.
    void ApplyScreenMode();
    void RepaintOverlay(Repaint repaint);
    void PaintOverlayMode(wxDC& dc);
    void PaintOffscreenMode(wxDC& dc);
    void DrawCellsAndNames(wxDC& dc, const wxSize& client);
    live_overlay::State DescribedState() const;
    bool CameraEnabled(int channel) const;
    void UpdateVideoSizes();

    std::vector<uint8_t> m_snapshotBuffer;
    DisplayPanelOwner* m_mainDlg = nullptr;
    DisplayViewState m_view;
    wxTimer m_loopTimer;  // runs while the view loops; turns its pages
    std::array<wxString, kStationMaxChannels> m_channelNames;
    wxColour m_normalColour{150, 150, 0};
    wxColour m_selectedColour{150, 150, 0};
    // How the panel paints, whatever the view shows: itself over the colour key (overlay modes)
    // or the engine's frames; and whether the next overlay paint starts on a fresh fill.
    bool m_eraseOnPaint = true;
    bool m_overlayMode = false;
    wxString m_lastSnapshot;

    // The state both painters draw, replaced whole by the GUI thread; the display thread takes
    // the pointer under the lock and draws without it.
    std::mutex m_stateLock;
    std::shared_ptr<const live_overlay::State> m_published;
    std::vector<live_overlay::Item> m_guiItems;      // GUI thread
    std::vector<live_overlay::Item> m_displayItems;  // display thread

    // Cleared when the panel goes, so repaint requests queued by the display thread find it gone.
    std::shared_ptr<DisplayPanel*> m_alive;
    std::unique_ptr<PanelVideoWindow> m_video;
    plat::OverlayComposer m_composer;
    plat::wx::BgrxPainter m_painter;
    plat::wx::WindowPresenter m_presenter{"live view"};
    plat::wx::TextStamps m_texts;
    std::vector<uint8_t> m_layer;
};
