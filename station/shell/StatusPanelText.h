#pragma once

#include <array>
#include <vector>

#include <wx/string.h>

// The status panel's texts and where they stand, worked out without drawing so that they can
// be checked: labels "User ", "DateTime ", "FreeSpace ", "REC ", "Ver " at their places from
// the layout, each value beside its label or (vertical layout) below it.
namespace status_panel {

constexpr int kItems = 5;
enum Item { User, DateTime, FreeSpace, RecordType, Version };

// "%d MB" below 1000, "%d,%03d MB" below 1000000, else "%d,%03d,%03d MB".
wxString FormatFreeSpace(int megabytes);

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Values {
    wxString user;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int freeMegabytes = 0;
    bool scheduleMode = false;
};

struct Text {
    wxString text;
    Point at;
    bool label = false;  // drawn in the bold label font, values in the light one
    bool operator==(const Text&) const = default;
};

struct Geometry {
    std::array<Point, kItems> labelPos{};
    std::array<int, kItems> labelWidth{};  // pixels, in the label font
    int lineHeight = 0;
    bool vertical = false;
};

// The label texts, in item order (translated).
std::array<wxString, kItems> Labels();

// Every text of one redraw: the five labels first, then the values.
std::vector<Text> Layout(const Geometry& geometry, const Values& values);

constexpr const char* kVersion = "2.6.1";

}  // namespace status_panel
