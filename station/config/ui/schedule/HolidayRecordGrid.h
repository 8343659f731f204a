#pragma once

#include <functional>
#include <memory>

#include <wx/menu.h>

#include "ScheduleGridPanel.h"

class SpeRecSetDlg;

// The special-date grid of the recording schedule page: the four special dates of the page's
// current camera with their 24 hours, 560 x 100. Only dates in use are painted; a right click on
// a date's row offers adding, changing or deleting that date, in both modes.
class SpecRecPanel : public ScheduleGridPanel {
public:
    static constexpr int kAddDate = 21061;
    static constexpr int kDeleteDate = 21062;
    static constexpr int kModifyDate = 21063;

    SpecRecPanel(wxWindow* parent, wxWindowID id, RecordScheduleModel& model, std::function<int()> paintType,
                 SpeRecSetDlg& dateDialog);

    // The row under a right-button release chooses the date slot the menu acts on; false (and
    // no menu) on the header row or outside the grid.
    bool SelectDateAt(const wxPoint& point);
    int SelectedDate() const { return m_selectedDate; }
    // The menu for the chosen slot: "Modify Date" and "Delete Date" when it is in use, else "Add Date".
    std::unique_ptr<wxMenu> MakeDateMenu() const;

protected:
    CellLook Look(int row, int column) const override;
    bool Editable() const override { return m_model.ScheduleEnabled(); }
    void Press(const GridCell& cell) override;
    bool Drag(const GridCell& cell) override;

private:
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnAddDate(wxCommandEvent& event);
    void OnModifyDate(wxCommandEvent& event);
    void OnDeleteDate(wxCommandEvent& event);
    // Asks for a date starting from the one given and stores it in the chosen slot.
    void EnterDate(int year, int month, int day);

    RecordScheduleModel& m_model;
    std::function<int()> m_paintType;
    SpeRecSetDlg& m_dateDialog;
    int m_selectedDate = -1;
};
