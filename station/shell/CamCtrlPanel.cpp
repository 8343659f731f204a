/*
 * Composes the camera bar in an off-screen bitmap and copies that to the window on paint.
 * RefreshRecordStatus polls through CameraBarLogic, then draws the changed pictures into the
 * bitmap and invalidates just their rectangles. A missing or wrongly sized bitmap is rebuilt in
 * full by RenderAll. Until SetStation has supplied a station, clicks and refreshes do nothing and
 * only the background appears.
 */
#include "CamCtrlPanel.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>

wxIMPLEMENT_DYNAMIC_CLASS(CCamCtrlPanel, wxPanel);

wxBEGIN_EVENT_TABLE(CCamCtrlPanel, wxPanel)
    EVT_LEFT_DOWN(CCamCtrlPanel::OnLeftDown)
    EVT_PAINT(CCamCtrlPanel::OnPaint)
    EVT_ERASE_BACKGROUND(CCamCtrlPanel::OnEraseBackground)
wxEND_EVENT_TABLE()

CCamCtrlPanel::CCamCtrlPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    ApplyLayout();
    Create(parent, id, pos, size, wxNO_BORDER | wxTAB_TRAVERSAL, "panel");
    SetBackgroundColour(*wxWHITE);
    // Painting covers the whole client area, so the system need not erase first; together with the
    // empty erase handler this avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void CCamCtrlPanel::ApplyLayout()
{
    if (g_mainLayout)
        m_logic.ApplyLayout(*g_mainLayout);
    m_drawn.fill(0);
}

wxString CCamCtrlPanel::PictureFile(int icon, int state)
{
    return wxString::Format("skin/CamControl/%d-%d.bmp", icon + 1, state);
}

const wxBitmap& CCamCtrlPanel::Picture(int icon, int state)
{
    // A picture that is missing is cached too, as an empty bitmap, so the disk is asked once per
    // icon and state. A file added later is not noticed by this panel.
    auto [it, added] = m_pictures.try_emplace({icon, state});
    if (added) {
        const wxString file = PictureFile(icon, state);
        if (wxFileExists(file))
            it->second.LoadFile(file, wxBITMAP_TYPE_BMP);
    }
    return it->second;
}

void CCamCtrlPanel::SetManualRecord(bool on, int channel)
{
    if (m_station)
        m_logic.SetManualRecord(on, channel, *m_station);
}

void CCamCtrlPanel::RefreshRecordStatus()
{
    if (!m_station)
        return;
    m_logic.RefreshRecordStatus(*m_station);
    DrawCameraIcons(false);
}

void CCamCtrlPanel::DrawCameraIcons(bool all)
{
    if (!m_station)
        return;
    if (all || !m_canvas.IsOk() || m_canvas.GetSize() != GetClientSize()) {
        RenderAll();
        Refresh(false);
        return;
    }
    DrawIcons(m_logic.IconsToDraw(false, *m_station), true);
}

void CCamCtrlPanel::RenderAll()
{
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    m_canvas.Create(size);
    {
        // The inner block ends this DC before DrawIcons selects the same bitmap into its own; a
        // bitmap can be selected into one DC at a time.
        wxMemoryDC dc(m_canvas);
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        // A tile of zero width or height would never advance the loops.
        if (m_background.IsOk() && m_background.GetWidth() > 0 && m_background.GetHeight() > 0)
            for (int y = 0; y < size.y; y += m_background.GetHeight())
                for (int x = 0; x < size.x; x += m_background.GetWidth())
                    dc.DrawBitmap(m_background, x, y, false);
    }
    // No rectangles are invalidated here: OnPaint may be the caller, and doing so would ask for
    // another paint.
    if (m_station)
        DrawIcons(m_logic.IconsToDraw(true, *m_station), false);
}

void CCamCtrlPanel::DrawIcons(const std::vector<CameraBarLogic::Draw>& draws, bool refresh)
{
    if (draws.empty() || !m_canvas.IsOk())
        return;
    wxMemoryDC dc(m_canvas);
    for (const CameraBarLogic::Draw& d : draws) {
        const wxBitmap& picture = Picture(d.icon, d.state);
        // A missing picture leaves the camera's place undrawn.
        if (!picture.IsOk())
            continue;
        const CameraBarLogic::Box& box = m_logic.IconBox(d.icon);
        dc.DrawBitmap(picture, box.x, box.y, false);
        m_drawn[d.icon] = d.state;
        if (refresh)
            RefreshRect(wxRect(box.x, box.y, picture.GetWidth(), picture.GetHeight()), false);
    }
}

void CCamCtrlPanel::OnPaint(wxPaintEvent&)
{
    // Must exist for every paint event, even with nothing to draw, or the window stays marked as
    // needing paint.
    wxPaintDC dc(this);
    if (!m_canvas.IsOk() || m_canvas.GetSize() != GetClientSize())
        RenderAll();
    // RenderAll makes no bitmap for an empty client area, hence the second test.
    if (m_canvas.IsOk())
        dc.DrawBitmap(m_canvas, 0, 0, false);
}

void CCamCtrlPanel::OnLeftDown(wxMouseEvent& event)
{
    if (m_station && IsEnabled())
        m_logic.Click(event.GetX(), event.GetY(), *m_station);
}
