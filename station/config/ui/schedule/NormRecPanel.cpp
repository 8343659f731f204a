/*
 * Shows the week table of the model's current camera and paints hours into it; the base class does
 * the drawing and hit testing and calls back here for looks and edits.
 */
#include "NormRecPanel.h"

#include <wx/intl.h>

NormRecPanel::NormRecPanel(wxWindow* parent, wxWindowID id, RecordScheduleModel& model, std::function<int()> paintType)
    : ScheduleGridPanel(8), m_model(model), m_paintType(std::move(paintType))
{
    Create(parent, id, "ID_NORMRECPANEL");
}

ScheduleGridPanel::CellLook NormRecPanel::Look(int row, int column) const
{
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wen", "Thu", "Fri", "Sat"};
    if (row == 0)
        return Label(column == 0 ? _("Set All") : wxString::Format("%02d", column - 1));
    if (column == 0)
        return Label(wxGetTranslation(kDays[row - 1]));
    // Table indexes are one less than grid indexes: row 2, column 10 is Monday, hour 9.
    const int type = m_model.Week(m_model.CurrentCamera())[row - 1][column - 1];
    return CellLook{RecordTypeColour(RecordTypeToIndex(type), m_model.ScheduleEnabled()), wxString(), false};
}

void NormRecPanel::Press(const GridCell& cell)
{
    m_model.WeekPress(cell, m_paintType());
}

bool NormRecPanel::Drag(const GridCell& cell)
{
    const int type = m_paintType();
    // An hour already of this type reports no change, so no redraw follows.
    if (m_model.Week(m_model.CurrentCamera())[cell.row - 1][cell.column - 1] == type)
        return false;
    m_model.WeekDrag(cell, type);
    return true;
}
