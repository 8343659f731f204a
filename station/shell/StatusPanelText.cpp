/*
 * Works out the status panel's texts and positions from plain values, with no device context
 * needed. Layout puts the labels at their given places, then derives each value's place from its
 * label's position, width and the line height.
 */
#include "StatusPanelText.h"

#include <wx/intl.h>

namespace status_panel {

wxString FormatFreeSpace(int megabytes)
{
    if (megabytes < 0)
        megabytes = 0;
    if (megabytes < 1000)
        return wxString::Format("%d MB", megabytes);
    if (megabytes < 1000000)
        return wxString::Format("%d,%03d MB", megabytes / 1000, megabytes % 1000);
    // 1234567 splits into 1, 234 and 567, giving "1,234,567 MB". The %03d keeps inner zeros: 1005
    // in the branch above gives "1,005 MB".
    return wxString::Format("%d,%03d,%03d MB", megabytes / 1000000, megabytes / 1000 % 1000, megabytes % 1000);
}

// The order must match enum Item, whose values index this array and the geometry's arrays. The
// trailing spaces belong to the catalog's keys; without them the translations are not found.
std::array<wxString, kItems> Labels()
{
    return {_("User "), _("DateTime "), _("FreeSpace "), _("REC "), _("Ver ")};
}

std::vector<Text> Layout(const Geometry& g, const Values& v)
{
    std::vector<Text> texts;
    const std::array<wxString, kItems> labels = Labels();
    for (int i = 0; i < kItems; ++i)
        texts.push_back({labels[i], g.labelPos[i], true});

    // Beside the label on its line, or from the label's x some lines below it.
    auto place = [&g](int item, int linesBelow) {
        // With a label at (10,100), width 60 and line height 20, the time (one line below) lands
        // at (70,120), or at (10,140) in the vertical layout, where the date takes the first line
        // under the label.
        const Point label = g.labelPos[item];
        if (g.vertical)
            return Point{label.x, label.y + (linesBelow + 1) * g.lineHeight};
        return Point{label.x + g.labelWidth[item], label.y + linesBelow * g.lineHeight};
    };
    // Ignores g.vertical: the record mode and the version stay on their label's line in both
    // layouts.
    auto beside = [&g](int item) {
        return Point{g.labelPos[item].x + g.labelWidth[item], g.labelPos[item].y};
    };
    const wxString date = wxString::Format("%04d-%02d-%02d", v.year, v.month, v.day);
    const wxString time = wxString::Format("%02d:%02d:%02d", v.hour, v.minute, v.second);
    texts.push_back({v.user, place(User, 0), false});
    texts.push_back({date, place(DateTime, 0), false});
    texts.push_back({time, place(DateTime, 1), false});
    texts.push_back({FormatFreeSpace(v.freeMegabytes), place(FreeSpace, 0), false});
    texts.push_back({v.scheduleMode ? _("schedule") : _("manual"), beside(RecordType), false});
    texts.push_back({kVersion, beside(Version), false});
    return texts;
}

}  // namespace status_panel
