/*
 * Shows four special dates as rows of a ScheduleGridPanel and turns mouse input into edits of the
 * shared model. Left presses and drags arrive through the base class as Press and Drag. A
 * right-button release stores a slot in m_selectedDate and then opens a menu whose commands act on
 * that slot. Adding and changing a date both end in EnterDate.
 */
#include "HolidayRecordGrid.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include "MessageBox.h"
#include "SpeRecSetDlg.h"

SpecRecPanel::SpecRecPanel(wxWindow* parent, wxWindowID id, RecordScheduleModel& model,
                           std::function<int()> paintType, SpeRecSetDlg& dateDialog)
    : ScheduleGridPanel(5), m_model(model), m_paintType(std::move(paintType)), m_dateDialog(dateDialog)
{
    if (!Create(parent, id, "ID_SPECRECPANEL"))
        return;
    Bind(wxEVT_RIGHT_DOWN, &SpecRecPanel::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &SpecRecPanel::OnRightUp, this);
    Bind(wxEVT_MENU, &SpecRecPanel::OnAddDate, this, kAddDate);
    Bind(wxEVT_MENU, &SpecRecPanel::OnModifyDate, this, kModifyDate);
    Bind(wxEVT_MENU, &SpecRecPanel::OnDeleteDate, this, kDeleteDate);
}

// Row 0 is the header and rows 1 to 4 are slots 0 to 3; column 0 is the label and columns 1 to 24
// are hours 0 to 23. Row 3, column 9 is therefore slot 2, hour 8.
ScheduleGridPanel::CellLook SpecRecPanel::Look(int row, int column) const
{
    if (row == 0)
        return Label(column == 0 ? _("Set All") : wxString::Format("%02d", column - 1));
    const SpecialDay& slot = m_model.Special(m_model.CurrentCamera())[row - 1];
    if (column == 0)
        return Label(slot.used ? wxString::Format("%04d-%02d-%02d", slot.year, slot.month, slot.day) : wxString(" "));
    // A slot not in use shows as no recording, whatever hours it keeps.
    const int index = slot.used ? RecordTypeToIndex(slot.hours[column - 1]) : 0;
    return CellLook{RecordTypeColour(index, m_model.ScheduleEnabled()), wxString(), false};
}

void SpecRecPanel::Press(const GridCell& cell)
{
    m_model.SpecialPress(cell, m_paintType());
}

// The base class passes only cells with row and column of at least 1, which both subtractions rely
// on. An hour that already has the type returns false, which spares the redraw while the mouse
// moves inside one cell.
bool SpecRecPanel::Drag(const GridCell& cell)
{
    const int type = m_paintType();
    const SpecialDay& slot = m_model.Special(m_model.CurrentCamera())[cell.row - 1];
    if (!slot.used || slot.hours[cell.column - 1] == type)
        return false;
    m_model.SpecialDrag(cell, type);
    return true;
}

bool SpecRecPanel::SelectDateAt(const wxPoint& point)
{
    GridCell cell;
    if (!CellAt(point, cell) || cell.row == 0)
        return false;
    m_selectedDate = cell.row - 1;
    return true;
}

std::unique_ptr<wxMenu> SpecRecPanel::MakeDateMenu() const
{
    auto menu = std::make_unique<wxMenu>();
    if (m_selectedDate >= 0 && m_model.Special(m_model.CurrentCamera())[m_selectedDate].used) {
        menu->Append(kModifyDate, _("Modify Date"));
        menu->Append(kDeleteDate, _("Delete Date"));
    } else {
        menu->Append(kAddDate, _("Add Date"));
    }
    return menu;
}

void SpecRecPanel::OnRightDown(wxMouseEvent& event)
{
    event.Skip();
}

void SpecRecPanel::OnRightUp(wxMouseEvent& event)
{
    if (SelectDateAt(event.GetPosition())) {
        // PopupMenu does not take ownership; the pointer keeps the menu alive until the popup has
        // closed.
        const std::unique_ptr<wxMenu> menu = MakeDateMenu();
        PopupMenu(menu.get(), event.GetPosition());
    }
    event.Skip();
}

// The date is passed by value, so the dialog's answer lands in local copies and reaches the model
// only through SetSpecialDate. When that refuses the date, nothing is redrawn.
void SpecRecPanel::EnterDate(int year, int month, int day)
{
    if (!m_dateDialog.AskDate(year, month, day))
        return;
    if (!m_model.SetSpecialDate(m_selectedDate, year, month, day)) {
        ShowMessage(_("Date Repeated!"), _("Warning"), wxOK | wxICON_WARNING, this);
        return;
    }
    Redraw();
}

// The menu's commands end here: their ids mean nothing to the page or the dialog.
void SpecRecPanel::OnAddDate(wxCommandEvent&)
{
    if (m_selectedDate >= 0) {
        const wxDateTime today = wxDateTime::Today();
        // wxDateTime counts months from 0, the dialog from 1: March is 2 + 1 = 3.
        EnterDate(today.GetYear(), today.GetMonth() + 1, today.GetDay());
    }
}

void SpecRecPanel::OnModifyDate(wxCommandEvent&)
{
    if (m_selectedDate >= 0) {
        const SpecialDay& slot = m_model.Special(m_model.CurrentCamera())[m_selectedDate];
        EnterDate(slot.year, slot.month, slot.day);
    }
}

void SpecRecPanel::OnDeleteDate(wxCommandEvent&)
{
    if (m_selectedDate >= 0 &&
        ShowMessage(_("Are you sure want to delete this date?"), _("Warning"), wxYES_NO | wxICON_QUESTION, this) ==
            wxYES) {
        m_model.DeleteSpecialDate(m_selectedDate);
        Redraw();
    }
}
