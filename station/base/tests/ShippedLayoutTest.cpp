/*
 * Loads the shipped layout file once for each supported screen size and checks its geometry with
 * plain rectangle arithmetic; no window is opened. Named rectangles are gathered in lists, and
 * ExpectLaidOut checks each list against the area that holds it: the main window, the camera bar
 * and the pad. Items of the main window are compared in its coordinates, those of a panel in the
 * panel's own.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MainLayout.h"
#include "MessageBox.h"

// The layout file that ships with the station must describe a usable console at every supported
// screen size: everything on screen, nothing covering anything else, all 24 cameras in the bar.
namespace {

struct Named {
    std::string name;
    LayoutRect rect;
};

// Shared edges count as inside, so a rectangle that fills the whole area passes.
bool Inside(const LayoutRect& inner, const LayoutRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The comparisons are strict, so rectangles that only touch do not overlap: one from x 0 with
// width 10 and one from x 10 give 10 < 10, which is false.
bool Overlap(const LayoutRect& a, const LayoutRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void ExpectLaidOut(const std::vector<Named>& items, const LayoutRect& area, const std::string& areaName)
{
    for (const Named& item : items) {
        // A key absent from the file leaves its rectangle all zero. At 0,0 without a size it would
        // pass both the inside and the overlap check, so the size is checked on its own.
        EXPECT_GT(item.rect.width, 0) << item.name;
        EXPECT_GT(item.rect.height, 0) << item.name;
        EXPECT_TRUE(Inside(item.rect, area)) << item.name << " outside " << areaName;
    }
    // j starts behind i, so each pair is compared once and no item with itself.
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(Overlap(items[i].rect, items[j].rect)) << items[i].name << " overlaps " << items[j].name;
}

// The contents of a panel are placed relative to its corner, so the area to check them against
// starts at 0,0 wherever the panel stands.
LayoutRect Local(const LayoutRect& rect) { return LayoutRect{0, 0, rect.width, rect.height}; }

}  // namespace

TEST(ShippedLayout, EverySupportedScreenHasACoherentConsole)
{
    SetMessageBoxHeadless(true);
    const std::pair<int, int> screens[] = {{1024, 768}, {1280, 1024}, {1440, 900}};
    for (const auto& [width, height] : screens) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        MainLayout layout;
        // After a failed load there is nothing worth checking, so this ends the whole test,
        // including the screen sizes still to come.
        ASSERT_TRUE(layout.LoadMainLayout(width, height, DVR_SHIPPED_LAYOUT));

        const LayoutRect screen{0, 0, width, height};
        EXPECT_EQ(layout.mainRect.x, 0);
        EXPECT_EQ(layout.mainRect.y, 0);
        EXPECT_EQ(layout.mainRect.width, width);
        EXPECT_EQ(layout.mainRect.height, height);

        // Panels, single buttons and layout buttons all go into this one list, so that a button
        // lying on a panel is found as well as one lying on another button.
        std::vector<Named> window = {
            {"logo", layout.logoRect},          {"display", layout.displayPanelRect},
            {"camera bar", layout.camPanelRect}, {"status", layout.infoPanelRect},
            {"ptz pad", layout.ptzPanelRect},    {"exit", layout.exitRect},
            {"min", layout.minRect},            {"lock", layout.lockRect},
            {"playback", layout.playbackRect},
        };
        const std::pair<const char*, const PlacedButton*> placed[] = {
            {"cam", &layout.camCfgButton},     {"sys", &layout.sysCfgButton},   {"net", &layout.netCfgButton},
            {"log", &layout.logButton},        {"full", &layout.wholeScreenButton}, {"loop", &layout.loopButton},
            {"snap", &layout.snapButton},      {"ptz", &layout.ptzButton},      {"alarm", &layout.alarmButton},
            {"open all", &layout.openAllButton}, {"close all", &layout.closeAllButton},
            {"layout menu", &layout.layoutMenuButton},
        };
        for (const auto& [name, button] : placed)
            window.push_back({name, button->rect});
        EXPECT_NE(layout.ptzButton.show, 0) << "the pad slides in and out with its button";
        EXPECT_NE(layout.layoutButtonsShow, 0);
        // The layout buttons share one size and differ only in position, so their rectangles are
        // put together here.
        for (int i = 0; i < MainLayout::kLayoutButtons; ++i)
            window.push_back({"layout button " + std::to_string(i),
                              LayoutRect{layout.layoutButtonPos[i].x, layout.layoutButtonPos[i].y,
                                         layout.layoutButtonSize.width, layout.layoutButtonSize.height}});
        ExpectLaidOut(window, layout.mainRect, "main window");

        // Camera bar: 24 icons inside the bar, none on another.
        EXPECT_GE(layout.camRows, 1);
        EXPECT_LE(layout.camRows, MainLayout::kMaxCameraRows);
        std::vector<Named> icons;
        for (int i = 0; i < MainLayout::kCameraIcons; ++i) {
            const LayoutPoint at = layout.CameraIconPosition(i);
            // Icons are numbered from 0 but named from 1, so a failure at index 12 is reported as
            // camera 13.
            icons.push_back({"camera " + std::to_string(i + 1),
                             LayoutRect{at.x, at.y, layout.camIconSize.width, layout.camIconSize.height}});
        }
        ExpectLaidOut(icons, Local(layout.camPanelRect), "camera bar");

        // Status panel: labels inside it, top to bottom.
        const StatusItemPlace* items[] = {&layout.infoUser, &layout.infoDateTime, &layout.infoFreeSpace,
                                          &layout.infoRecordType, &layout.infoVersion};
        // Starting below zero lets the first label stand at y 0.
        int previousY = -1;
        for (const StatusItemPlace* item : items) {
            EXPECT_GT(item->label.y, previousY);
            // A label has a position but no size, so a strip 1 wide and twice the font size high
            // stands for it. With font size 10, a label at y 85 in a panel 100 high fails, as 85 +
            // 20 is more than 100.
            EXPECT_TRUE(Inside(LayoutRect{item->label.x, item->label.y, 1, layout.infoFontSize * 2},
                               Local(layout.infoPanelRect)));
            previousY = item->label.y;
        }
        EXPECT_GT(layout.infoFontSize, 0);
        // An unread colour has alpha 0, so this also shows that the colour was read from the file.
        EXPECT_EQ(layout.infoTextColour.alpha, 255);

        // PTZ pad: its 17 controls inside it and apart.
        ExpectLaidOut({{"left", layout.ptzLeft},         {"right", layout.ptzRight},
                       {"up", layout.ptzUp},             {"down", layout.ptzDown},
                       {"auto", layout.ptzAuto},         {"focus in", layout.ptzIncFocus},
                       {"focus", layout.ptzFocus},       {"focus out", layout.ptzDecFocus},
                       {"zoom in", layout.ptzIncZoom},   {"zoom", layout.ptzZoom},
                       {"zoom out", layout.ptzDecZoom},  {"lens in", layout.ptzIncLens},
                       {"lens", layout.ptzLens},         {"lens out", layout.ptzDecLens},
                       {"light", layout.ptzLight},       {"brush", layout.ptzBrush},
                       {"preset", layout.ptzPrepos.rect}},
                      Local(layout.ptzPanelRect), "ptz pad");

        // The configuration dialog fits the screen and sits in its middle.
        EXPECT_TRUE(Inside(layout.configDlgRect, screen));
        // Integer division drops the odd pixel: a dialog 801 wide on a screen 1440 wide must have
        // x 639 / 2 = 319.
        EXPECT_EQ(layout.configDlgRect.x, (width - layout.configDlgRect.width) / 2);
        EXPECT_EQ(layout.configDlgRect.y, (height - layout.configDlgRect.height) / 2);
    }
}
