#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "RecordSchedule.h"

// Colour of a colour index (none, continuous, alarm, motion) in schedule mode or greyed in
// manual mode; the grids fill their hour cells and the page its legend with these.
wxColour RecordTypeColour(int index, bool scheduleMode);

// What both schedule grids share: a label column 80 wide and 24 hour columns 20 wide, rows 20
// high, drawn off-screen and shown in one copy; a press paints the cell hit, a drag with the
// left button held paints the hour cells passed. The grids hold no schedule data: the subclass
// answers each cell's look and turns presses and drags into model edits.
class ScheduleGridPanel : public wxPanel {
public:
    static constexpr int kLabelWidth = 80;
    static constexpr int kHourWidth = 20;
    static constexpr int kRowHeight = 20;
    static constexpr int kWidth = kLabelWidth + 24 * kHourWidth;  // 560

    explicit ScheduleGridPanel(int rows);

    // Creates the window from its layout resource, then gives it its id.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& layoutName);

    // Draws the grid now, outside a paint event: edits show at once.
    void Redraw();
    // The grid as drawn from the current settings (what the window shows).
    wxBitmap Picture();
    // The cell under a point of the window; false outside the grid.
    bool CellAt(const wxPoint& point, GridCell& cell) const;
    static wxRect CellRect(int row, int column);

protected:
    struct CellLook {
        wxColour fill;
        wxString text;
        bool raised = false;
    };
    virtual CellLook Look(int row, int column) const = 0;
    // Presses and drags edit only in schedule mode.
    virtual bool Editable() const = 0;
    virtual void Press(const GridCell& cell) = 0;
    // True when the drag changed the cell.
    virtual bool Drag(const GridCell& cell) = 0;

    static CellLook Label(const wxString& text);

private:
    void Render();
    void DrawCell(wxDC& dc, int row, int column) const;
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    int m_rows;
    wxBitmap m_picture;
};
