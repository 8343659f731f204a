/*
 * Draws a schedule grid and turns mouse input into calls on its subclass. Each paint asks Look for
 * every cell, draws the whole grid into m_picture and copies that to the window, so an edit needs
 * only a Redraw to show. Presses and drags pass Editable first, are turned into a cell by CellAt
 * and go to Press or Drag. Create binds the handlers, so the grid does nothing until it has
 * succeeded.
 */
#include "ScheduleGridPanel.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "WindowLayout.h"

// An index outside 0 to 3 falls back to the colour for none: 7 gives white in schedule mode and
// grey 221, 221, 221 in manual mode.
wxColour RecordTypeColour(int index, bool scheduleMode)
{
    static const wxColour kSchedule[4] = {{255, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    static const wxColour kManual[4] = {{221, 221, 221}, {192, 204, 192}, {204, 204, 155}, {204, 192, 192}};
    if (index < 0 || index > 3)
        index = 0;
    return scheduleMode ? kSchedule[index] : kManual[index];
}

ScheduleGridPanel::ScheduleGridPanel(int rows) : m_rows(rows), m_picture(kWidth, rows * kRowHeight, 24)
{
}

bool ScheduleGridPanel::Create(wxWindow* parent, wxWindowID id, const wxString& layoutName)
{
    // Every pixel comes from the off-screen picture: no background erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxSize size(kWidth, m_rows * kRowHeight);
    if (!LoadPanelLayout(this, parent, layoutName, id, wxDefaultPosition, size, wxTAB_TRAVERSAL))
        return false;
    SetSize(size);
    Bind(wxEVT_PAINT, &ScheduleGridPanel::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &ScheduleGridPanel::OnLeftDown, this);
    Bind(wxEVT_MOTION, &ScheduleGridPanel::OnMotion, this);
    return true;
}

// The hour columns start right of the label: column 1 is at 80 - 20 + 20 = 80 and column 24 at 60
// + 480 = 540, ending at 560.
wxRect ScheduleGridPanel::CellRect(int row, int column)
{
    if (column == 0)
        return wxRect(0, row * kRowHeight, kLabelWidth, kRowHeight);
    return wxRect(kLabelWidth - kHourWidth + kHourWidth * column, row * kRowHeight, kHourWidth, kRowHeight);
}

ScheduleGridPanel::CellLook ScheduleGridPanel::Label(const wxString& text)
{
    return CellLook{wxColour(200, 200, 200), text, true};
}

bool ScheduleGridPanel::CellAt(const wxPoint& point, GridCell& cell) const
{
    const wxSize client = GetClientSize();
    return GridHitTest(point.x, point.y, client.GetWidth(), client.GetHeight(), m_rows, cell);
}

// The outline uses the pen that is set on entry, so the black pen is put back after the white top
// and left edges; otherwise the next cell would get a white frame.
void ScheduleGridPanel::DrawCell(wxDC& dc, int row, int column) const
{
    const CellLook look = Look(row, column);
    const wxRect r = CellRect(row, column);
    dc.SetBrush(wxBrush(look.fill, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(r);
    if (!look.text.empty())
        dc.DrawText(look.text, r.x + 2, r.y + 3);
    if (look.raised) {
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(r.x, r.y, r.x + r.width, r.y);
        dc.DrawLine(r.x, r.y, r.x, r.y + r.height);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    }
}

void ScheduleGridPanel::Render()
{
    // A bitmap can be selected into only one memory DC at a time; this one lets go of it on
    // return, before OnPaint selects it again.
    wxMemoryDC dc(m_picture);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(m_picture.GetSize()));
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column <= 24; ++column)
            DrawCell(dc, row, column);
}

wxBitmap ScheduleGridPanel::Picture()
{
    Render();
    return m_picture;
}

void ScheduleGridPanel::Redraw()
{
    Refresh(false);
    Update();
}

void ScheduleGridPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Render();
    wxMemoryDC source(m_picture);
    const wxSize client = GetClientSize();
    dc.Blit(0, 0, std::min(client.GetWidth(), m_picture.GetWidth()), std::min(client.GetHeight(), m_picture.GetHeight()),
            &source, 0, 0, wxCOPY);
}

void ScheduleGridPanel::OnLeftDown(wxMouseEvent& event)
{
    if (!Editable())
        return;  // manual mode: the press ends here
    GridCell cell;
    if (CellAt(event.GetPosition(), cell)) {
        Press(cell);
        Redraw();
    }
    event.Skip();
}

void ScheduleGridPanel::OnMotion(wxMouseEvent& event)
{
    if (!Editable())
        return;
    GridCell cell;
    // The tests run left to right, so the cell is read only once CellAt has filled it. Headers and
    // labels are left out here, unlike in OnLeftDown, which passes them on to Press.
    if (event.Dragging() && event.LeftIsDown() && CellAt(event.GetPosition(), cell) && cell.column >= 1 &&
        cell.row >= 1 && Drag(cell))
        Redraw();
    event.Skip();
}
