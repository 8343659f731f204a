#pragma once

#include <functional>

#include "ScheduleGridPanel.h"

// The week grid of the recording schedule page: "Set All", the 24 hour headers, the seven day
// labels (Sunday first) and the week table of the page's current camera, 560 x 160.
class NormRecPanel : public ScheduleGridPanel {
public:
    // paintType answers the record type that presses and drags paint.
    NormRecPanel(wxWindow* parent, wxWindowID id, RecordScheduleModel& model, std::function<int()> paintType);

protected:
    CellLook Look(int row, int column) const override;
    bool Editable() const override { return m_model.ScheduleEnabled(); }
    void Press(const GridCell& cell) override;
    bool Drag(const GridCell& cell) override;

private:
    RecordScheduleModel& m_model;
    std::function<int()> m_paintType;
};
